/*
 * Tests the date edit under a pinned today. Finishing an edit parses free text and rewrites it in
 * the set format, while text that holds only a time is left alone. The drop-down calendar opens on
 * the parsed date and writes a clicked day back as text.
 */
#include "scheduler/FPSDateTimeCtrl.h"

#include "tests/common/DateTestSupport.h"

#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QSignalSpy>
#include <QTest>

using namespace corvanta::test;

TEST(DateEdit, LeavingItReadsTheTextAndTheCalendarWritesAChoice) {
    FixedNow now(Date(2009, 3, 5, 12));
    CFPSDateTimeCtrl edit;
    QLineEdit other;
    edit.show();
    other.show();

    // Leaving the edit reads it too, in the format given.
    edit.SetFormat("%Y-%m-%d");
    edit.setText("day after tomorrow");
    edit.setFocus();
    // Worked example: "day after tomorrow", counted from 5 March 2009, gives the 7th.
    emit edit.editingFinished();
    EXPECT_EQ(edit.text(), "2009-03-07");

    // A time alone is no date.
    edit.setText("noon");
    EXPECT_FALSE(edit.Reformat());
    EXPECT_EQ(edit.text(), "noon");

    edit.SetFormat("");
    QSignalSpy picked(&edit, &CFPSDateTimeCtrl::DatePicked);
    QSignalSpy edited(&edit, &QLineEdit::textEdited);
    edit.setText("christmas");
    edit.DropDown();
    QCalendarWidget* calendar = edit.Calendar();
    ASSERT_TRUE(calendar);
    EXPECT_EQ(calendar->selectedDate(), QDate(2009, 12, 25));
    emit calendar->clicked(QDate(2009, 12, 31));
    // With an empty format the choice is written as month/day/year. The choice emits DatePicked
    // once and textEdited once.
    EXPECT_EQ(edit.text(), "12/31/2009");
    EXPECT_EQ(picked.count(), 1);
    EXPECT_EQ(edited.count(), 1);
}
