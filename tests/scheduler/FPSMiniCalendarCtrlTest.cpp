/*
 * Tests the month grid under a pinned today, using one row of three months from December 2009. It
 * checks that DayRect and DayAt map a day to its cell and back. It also checks that a highlight
 * callback marks chosen weekdays and that clicking a day selects it and emits clicked. Finally,
 * the title-row arrows must move the first month by one without emitting clicked.
 */
#include "scheduler/FPSMiniCalendarCtrl.h"

#include "tests/common/DateTestSupport.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

using namespace corvanta::test;

TEST(MiniCalendar, MonthsDaysClicksAndScrolling) {
    FixedNow now(Date(2009, 12, 10, 9));
    CFPSMiniCalendarCtrl calendar;
    calendar.SetRowsAndColumns(1, 3);
    calendar.resize(calendar.sizeHint());
    calendar.show();
    // The first visible month is today's month. No date is selected until a click.
    EXPECT_EQ(calendar.GetFirstVisibleMonth(), 12);
    EXPECT_EQ(calendar.GetFirstVisibleYear(), 2009);
    EXPECT_EQ(calendar.GetSelectedDate().GetStatus(), COleDateTime::invalid);

    // The three months run over the year's end; days outside them are not drawn.
    for (const COleDateTime& day : {Date(2009, 12, 1), Date(2010, 1, 31), Date(2010, 2, 28)}) {
        const QRect cell = calendar.DayRect(day);
        ASSERT_FALSE(cell.isEmpty()) << Text(day);
        EXPECT_EQ(calendar.DayAt(cell.center()), day) << Text(day);
    }
    // 1 March 2010 lies past February, the third month, so it has no cell.
    EXPECT_TRUE(calendar.DayRect(Date(2010, 3, 1)).isEmpty());

    // GetDayOfWeek counts Sunday as 1. So Sunday 13 December 2009 is highlighted and Monday the
    // 14th is not.
    calendar.SetHighlightCallback([](const COleDateTime& day) { return day.GetDayOfWeek() == 1; });
    EXPECT_TRUE(calendar.IsHighlighted(Date(2009, 12, 13)));
    EXPECT_FALSE(calendar.IsHighlighted(Date(2009, 12, 14)));

    QSignalSpy clicked(&calendar, &CFPSMiniCalendarCtrl::clicked);
    QTest::mouseClick(&calendar, Qt::LeftButton, {}, calendar.DayRect(Date(2010, 1, 15)).center());
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(Text(calendar.GetSelectedDate()), "2010-01-15 00:00:00");

    // The arrows sit at the ends of the title row.
    QTest::mouseClick(&calendar, Qt::LeftButton, {}, QPoint(calendar.width() - 15, 15));
    EXPECT_EQ(calendar.GetFirstVisibleMonth(), 1);
    EXPECT_EQ(calendar.GetFirstVisibleYear(), 2010);
    QTest::mouseClick(&calendar, Qt::LeftButton, {}, QPoint(15, 15));
    QTest::mouseClick(&calendar, Qt::LeftButton, {}, QPoint(15, 15));
    EXPECT_EQ(calendar.GetFirstVisibleMonth(), 11);
    EXPECT_EQ(calendar.GetFirstVisibleYear(), 2009);
    EXPECT_EQ(clicked.count(), 1);
}
