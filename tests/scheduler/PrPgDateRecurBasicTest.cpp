/*
 * Drives the basic recurrence page of the schedule sheet through its Qt controls, which are looked
 * up by numeric id. The fixture pins the clock at noon on Wednesday 10 June 2009, records message
 * boxes instead of showing them, and builds a paused scheduler whose posts go to a probe window.
 * Open has the schedule button build and show the sheet, then waits for a recurrence page. Tests
 * then type or click, call OnTimer to refresh the working copy and the calendar preview, and call
 * Tick to run one scheduler check, whose posts window.Take returns.
 */
#include "scheduler/PrPgDateRecurBasic.h"

#include "platform/MessageBox.h"
#include "scheduler/BCGTimeIntervals.h"
#include "scheduler/FPSDateTimeCtrl.h"
#include "scheduler/FPSMiniCalendarCtrl.h"
#include "scheduler/PrShtDateRecur.h"
#include "scheduler/ScheduleButtonST.h"
#include "tests/scheduler/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTest>

#include <climits>

using namespace corvanta::test;

namespace {

// This name and message tie together the button, the schedules added here and the posts the window
// receives.
const std::string kMotion = "SCHEDULE_MOTION_DETECTION";
constexpr UINT kMotionMessage = 1029;

// The sheet of the motion schedules as the schedule button opens it, shown without a modal loop.
class PageFixture : public ::testing::Test {
protected:
    // Each schedule starts on 01/01/2009 and holds one interval from fromHour to toHour, given on
    // the zero day 1899-12-30. The scheduler takes ownership, and the returned pointer stays
    // usable while the scheduler holds the schedule.
    CSchedule* AddDaySchedule(int fromHour, int toHour, int enabled) {
        auto s = std::make_unique<CSchedule>();
        s->SetName(kMotion);
        s->SetWindow(window.Id());
        s->SetMessage(kMotionMessage);
        s->SetStartDate("01/01/2009");
        s->AddInterval(Date(1899, 12, 30, fromHour), Date(1899, 12, 30, toHour));
        s->SetEnabled(enabled);
        return scheduler->AddSchedule(std::move(s));
    }
    // Opens the sheet and waits (at most 10 s) until a schedule page is active.
    CPrPgDateRecurBasic* Open() {
        button.SetScheduleName(kMotion);
        button.SetScheduleCaption("Motion Detection");
        button.SetScheduleMessage(static_cast<int>(kMotionMessage));
        button.SetScheduleHost(&host);
        // The sheet is stored in the fixture, so it outlives Open.
        sheet = button.CreateSheet();
        sheet->show();
        // EXPECT rather than ASSERT lets Open return. On a timeout the cast below gives nullptr,
        // which each test checks with ASSERT_TRUE.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return qobject_cast<CPrPgDateRecurBasic*>(sheet->GetActivePage()) != nullptr; }, 10000));
        return qobject_cast<CPrPgDateRecurBasic*>(sheet->GetActivePage());
    }
    // Casts the control with the given id. A missing control or one of the wrong type is reported
    // with its id and yields nullptr.
    template <class T = QWidget> T* C(CPrPgDateRecurBasic* page, int id) {
        auto* control = qobject_cast<T*>(page->Control(id));
        EXPECT_TRUE(control) << id;
        return control;
    }
    bool Checked(CPrPgDateRecurBasic* page, int id) { return C<QAbstractButton>(page, id)->isChecked(); }
    // Types into an edit as the user would, after emptying it.
    void Type(CPrPgDateRecurBasic* page, int id, const QString& keys) {
        auto* edit = C<QLineEdit>(page, id);
        edit->clear();
        QTest::keyClicks(edit, keys);
    }
    int HighlightedDays(CPrPgDateRecurBasic* page) {
        int count = 0;
        // Walks every day of 2009 and 2010, 730 days, and counts those the calendar highlights.
        for (COleDateTime day = Date(2009, 1, 1); day < Date(2011, 1, 1); day += COleDateTimeSpan(1.0))
            count += page->GetCalendar()->IsHighlighted(day) ? 1 : 0;
        return count;
    }
    void ClickDay(CPrPgDateRecurBasic* page, const COleDateTime& day) {
        const QRect cell = page->GetCalendar()->DayRect(day);
        // The day must be showing in the calendar, or its cell rectangle is empty and the click
        // would miss.
        ASSERT_FALSE(cell.isEmpty());
        QTest::mouseClick(page->GetCalendar(), Qt::LeftButton, {}, cell.center());
    }
    std::string LongDate(const COleDateTime& day) {
        // Message box texts name the day in the long date format, so expectations build it the
        // same way.
        return day.Format(COleDateTimeEx::GetLongDateFormat().c_str());
    }
    // Runs one synchronous scheduler check at the pinned time; any posts it makes wait in the
    // probe window.
    void Tick() { scheduler->GetThread()->CheckSchedules(); }

    // Members are built in this order and destroyed in reverse. The clock is pinned before
    // anything reads it, the scheduler exists before the host takes its pointer, and the sheet is
    // destroyed before the scheduler and the host.
    FixedNow now{Date(2009, 6, 10, 12)}; // a Wednesday
    MainWindowProbe window;
    platform::CMessageBoxRecorder boxes;
    std::unique_ptr<CScheduler> scheduler = PausedScheduler();
    TestScheduleHost host{scheduler.get(), window.Id()};
    CScheduleButtonST button;
    std::unique_ptr<CPrShtDateRecur> sheet;
};

} // namespace

// A new page starts daily (1430) with a count of 1 (217). Its start is today and its end two weeks
// on, 210 is selected rather than ending after 10 (212), and the enable box 1555 is clear. Its
// single interval covers all of 1 January 1999.
TEST_F(PageFixture, NewPageShowsTheDefaultScheduleDisabled) {
    CPrPgDateRecurBasic* page = Open();
    ASSERT_TRUE(page);
    EXPECT_TRUE(Checked(page, 1430));
    EXPECT_TRUE(Checked(page, 214));
    EXPECT_EQ(C<QLineEdit>(page, 217)->text(), "1");
    EXPECT_EQ(C<QLineEdit>(page, 1451)->text(), "06/10/2009");
    EXPECT_EQ(C<QLineEdit>(page, 1452)->text(), "06/24/2009");
    EXPECT_TRUE(Checked(page, 210));
    EXPECT_EQ(C<QLineEdit>(page, 212)->text(), "10");
    EXPECT_FALSE(Checked(page, 1555));
    auto* intervals = C<CBCGTimeIntervals>(page, 1573);
    COleDateTime start, end;
    short flag = 1;
    ASSERT_EQ(intervals->GetCount(), 1);
    ASSERT_TRUE(intervals->GetInterval(0, start, end, flag));
    EXPECT_EQ(Text(start), "1999-01-01 00:00:00");
    EXPECT_EQ(Text(end), "1999-01-02 00:00:00");
    // Every pattern control is off and the calendar hidden until the schedule is enabled.
    for (int id : {1430, 214, 217, 1451, 211, 212, 253, 255})
        EXPECT_FALSE(page->Control(id)->isEnabled()) << id;
    // Only the delete button, 1579, stays usable on a disabled page.
    EXPECT_TRUE(page->Control(1579)->isEnabled());
    EXPECT_TRUE(page->GetCalendar()->isHidden());
    EXPECT_TRUE(intervals->isHidden());
    // The daily controls show, the other types' do not.
    EXPECT_FALSE(page->Control(217)->isHidden());
    EXPECT_TRUE(page->Control(1436)->isHidden());

    // Ticking 1555 enables the pattern controls and shows the calendar. OnTimer then fills the
    // preview, which starts today, 10 June, and still covers 31 August.
    QTest::mouseClick(C<QCheckBox>(page, 1555), Qt::LeftButton);
    EXPECT_FALSE(page->GetCalendar()->isHidden());
    for (int id : {1430, 214, 217, 1451, 211, 212, 253, 255})
        EXPECT_TRUE(page->Control(id)->isEnabled()) << id;
    page->OnTimer(CPrPgDateRecurBasic::kTimerId);
    EXPECT_FALSE(page->GetCalendar()->IsHighlighted(Date(2009, 6, 9)));
    EXPECT_TRUE(page->GetCalendar()->IsHighlighted(Date(2009, 6, 10)));
    EXPECT_TRUE(page->GetCalendar()->IsHighlighted(Date(2009, 6, 11)));
    EXPECT_TRUE(page->GetCalendar()->IsHighlighted(Date(2009, 8, 31)));
}

// Clicking a highlighted day takes it out of the pattern, reports this in an OK box and clears the
// calendar's selection. The removal survives later timer refreshes, and clicking the day again
// puts it back.
TEST_F(PageFixture, ClickingADayTakesItOutOfThePatternAndBack) {
    CPrPgDateRecurBasic* page = Open();
    ASSERT_TRUE(page);
    QTest::mouseClick(C<QCheckBox>(page, 1555), Qt::LeftButton);
    page->OnTimer(CPrPgDateRecurBasic::kTimerId);
    const COleDateTime day = Date(2009, 6, 12);
    ASSERT_TRUE(page->GetCalendar()->IsHighlighted(day));

    ClickDay(page, day);
    ASSERT_EQ(boxes.Records().size(), 1u);
    EXPECT_EQ(boxes.Records()[0].text, LongDate(day) + " has been removed from the pattern.");
    EXPECT_EQ(boxes.Records()[0].type, MB_OK);
    EXPECT_FALSE(page->GetCalendar()->IsHighlighted(day));
    EXPECT_EQ(page->GetCalendar()->GetSelectedDate().GetStatus(), COleDateTime::invalid);
    for (int i = 0; i < 2; ++i)
        page->OnTimer(CPrPgDateRecurBasic::kTimerId);
    EXPECT_FALSE(page->GetCalendar()->IsHighlighted(day));

    ClickDay(page, day);
    ASSERT_EQ(boxes.Records().size(), 2u);
    EXPECT_EQ(boxes.Records()[1].text, LongDate(day) + " has been added to the pattern.");
    page->OnTimer(CPrPgDateRecurBasic::kTimerId);
    EXPECT_TRUE(page->GetCalendar()->IsHighlighted(day));

    // A day outside the pattern joins it; "Clear Added Dates" takes it out again.
    const COleDateTime before = Date(2009, 6, 2);
    ClickDay(page, before);
    page->OnTimer(CPrPgDateRecurBasic::kTimerId);
    EXPECT_TRUE(page->GetCalendar()->IsHighlighted(before));
    // "Clear Added Dates" (255) acts at once, without waiting for a timer refresh.
    QTest::mouseClick(C<QPushButton>(page, 255), Qt::LeftButton);
    EXPECT_FALSE(page->GetCalendar()->IsHighlighted(before));
}

TEST_F(PageFixture, NumberEditsTakeDigitsOnlyAndSelectTheirLine) {
    CPrPgDateRecurBasic* page = Open();
    ASSERT_TRUE(page);
    QTest::mouseClick(C<QCheckBox>(page, 1555), Qt::LeftButton);

    // "a" does nothing; "1" shows and selects "Ends after".
    Type(page, 212, "a");
    EXPECT_EQ(C<QLineEdit>(page, 212)->text(), "");
    EXPECT_TRUE(Checked(page, 210));
    Type(page, 212, "a1");
    EXPECT_EQ(C<QLineEdit>(page, 212)->text(), "1");
    EXPECT_TRUE(Checked(page, 211));

    // Keys, not character codes: "`" and "a" to "i" share their codes with the keypad digits.
    auto* edit = C<QLineEdit>(page, 1436);
    edit->clear();
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* text;
    } keys[] = {{Qt::Key_QuoteLeft, {}, ""},  {Qt::Key_I, {}, ""},       {Qt::Key_5, Qt::KeypadModifier, "5"},
                {Qt::Key_2, {}, "52"},        {Qt::Key_Minus, {}, "52"}, {Qt::Key_Space, {}, "52"},
                {Qt::Key_Backspace, {}, "5"}, {Qt::Key_Period, {}, "5"}, {Qt::Key_Left, {}, "5"}};
    for (const auto& k : keys) {
        QTest::keyClick(edit, k.key, k.modifiers);
        EXPECT_EQ(edit->text().toStdString(), k.text) << k.key;
    }

    // Each number edit selects the radio button of its line.
    const struct {
        int edit, selects, other;
    } lines[] = {{217, 214, 219},    {1459, 1457, 1458}, {1460, 1457, 1464}, {1463, 1458, 1457},
                 {1476, 1464, 1457}, {1472, 1470, 1471}, {212, 211, 213}};
    for (const auto& line : lines) {
        // The other radio button is checked first, so that a change of selection shows.
        C<QRadioButton>(page, line.other)->setChecked(true);
        Type(page, line.edit, "7");
        EXPECT_TRUE(Checked(page, line.selects)) << line.edit;
    }

    // An empty edit reads 0; digits past the int range read as its largest value.
    Type(page, 217, "");
    Type(page, 1436, "99999999999");
    page->OnTimer(CPrPgDateRecurBasic::kTimerId);
    // These values come from the emptied 217 and from 1436.
    EXPECT_EQ(page->GetWorkingCopy()->GetEveryNDays(), 0);
    EXPECT_EQ(page->GetWorkingCopy()->GetEveryNWeeks(), INT_MAX);
    // No page marks itself modified: the sheet's Apply stays off.
    EXPECT_FALSE(sheet->ApplyButton()->isEnabled());
}

// With "Ends after 3", the preview holds today and the next two days, listed as MM-DD-YYYY.
TEST_F(PageFixture, RangesShapeThePreview) {
    CPrPgDateRecurBasic* page = Open();
    ASSERT_TRUE(page);
    QTest::mouseClick(C<QCheckBox>(page, 1555), Qt::LeftButton);
    Type(page, 212, "3");
    page->OnTimer(CPrPgDateRecurBasic::kTimerId);
    EXPECT_EQ(HighlightedDays(page), 3);
    EXPECT_EQ(page->GetPreview(), (std::vector<std::string>{"06-10-2009", "06-11-2009", "06-12-2009"}));

    // Weekly with no weekday ticked can never reach its count: the tick still returns.
    QTest::mouseClick(C<QRadioButton>(page, 1431), Qt::LeftButton);
    EXPECT_FALSE(page->Control(1436)->isHidden());
    EXPECT_TRUE(page->Control(217)->isHidden());
    // Clearing all seven weekday boxes leaves the weekly pattern with no day to land on.
    for (int id : {1437, 1438, 1439, 1441, 1440, 1442, 1443})
        C<QCheckBox>(page, id)->setChecked(false);
    Type(page, 212, "10");
    page->OnTimer(CPrPgDateRecurBasic::kTimerId);
    EXPECT_TRUE(page->GetPreview().empty());
    EXPECT_EQ(HighlightedDays(page), 0);

    // "Ends by:" a date typed there.
    QTest::mouseClick(C<QRadioButton>(page, 1430), Qt::LeftButton);
    // Typing an end date selects its radio button, 213. Ending on 13 June gives 10 to 13 June,
    // four days.
    Type(page, 1452, "06/13/2009");
    EXPECT_TRUE(Checked(page, 213));
    page->OnTimer(CPrPgDateRecurBasic::kTimerId);
    EXPECT_EQ(page->GetPreview().size(), 4u);
}

// Enter reads the typed text against the pinned clock: "tomorrow" from 5 March is 03/06/2009, and
// the second Tuesday of November 2009 is the 10th. A time alone stays as typed, and so does "next
// year" from 29 February 2008, which would be 29 February 2009.
TEST_F(PageFixture, FreeTextInTheStartDate) {
    now.Set(Date(2009, 3, 5, 12));
    CPrPgDateRecurBasic* page = Open();
    ASSERT_TRUE(page);
    QTest::mouseClick(C<QCheckBox>(page, 1555), Qt::LeftButton);
    auto* start = C<CFPSDateTimeCtrl>(page, 1451);

    // Unreadable text, or a phrase without a real date, stays as typed and covers no day.
    const struct {
        COleDateTime now;
        const char* typed;
        const char* shown;
    } cases[] = {
        {Date(2009, 3, 5, 12), "tomorrow", "03/06/2009"},
        {Date(2009, 3, 5, 12), "2nd tuesday in november", "11/10/2009"},
        {Date(2009, 3, 5, 12), "10:30", "10:30"},
        {Date(2008, 2, 29, 12), "next year", "next year"},
        {Date(2009, 3, 5, 12), "whenever", "whenever"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        now.Set(c.now);
        Type(page, 1451, c.typed);
        QTest::keyClick(start, Qt::Key_Return);
        EXPECT_EQ(start->text().toStdString(), c.shown);
    }
    page->OnTimer(CPrPgDateRecurBasic::kTimerId);
    // The working copy stores the typed text as it stands, and a start that reads as no date gives
    // an empty preview.
    EXPECT_EQ(page->GetWorkingCopy()->GetStartDate(), "whenever");
    EXPECT_TRUE(page->GetPreview().empty());

    // Enter reads the date and leaves the sheet open; OK stores it in the short date format.
    now.Set(Date(2009, 3, 5, 12));
    Type(page, 1451, "next thanksgiving");
    QTest::keyClick(start, Qt::Key_Return);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(start->text(), "11/26/2009");
    QTest::mouseClick(sheet->OkButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet->isVisible());
    // Nothing was added to the scheduler before this sheet opened, so OK leaves exactly the page's
    // schedule, with the start in the short format.
    ASSERT_EQ(scheduler->GetCount(), 1);
    EXPECT_EQ(scheduler->GetAt(0)->GetStartDate(), "11/26/2009");
}

// A disabled schedule over 8 to 17 still posts wParam 1 on the first tick at noon. PatternFields
// snapshots its pattern, so Cancel can be shown to leave it untouched, and the next tick posts
// nothing. Enabling the schedule on a reopened page and pressing OK makes the next tick post 1
// again.
TEST_F(PageFixture, CancelKeepsTheScheduleAndOkAfterEnablingPostsAtTheNextTick) {
    CSchedule* real = AddDaySchedule(8, 17, 0);
    Tick();
    EXPECT_EQ(window.Take(), (std::vector<Post>{{window.Id(), kMotionMessage, 1, 0}}));
    const std::string before = PatternFields(*real);

    CPrPgDateRecurBasic* page = Open();
    ASSERT_TRUE(page);
    QTest::mouseClick(C<QCheckBox>(page, 1555), Qt::LeftButton);
    Type(page, 217, "3");
    page->OnTimer(CPrPgDateRecurBasic::kTimerId);
    QTest::mouseClick(sheet->CancelButton(), Qt::LeftButton);
    EXPECT_EQ(PatternFields(*real), before);
    Tick();
    EXPECT_TRUE(window.Take().empty());

    page = Open();
    ASSERT_TRUE(page);
    QTest::mouseClick(C<QCheckBox>(page, 1555), Qt::LeftButton);
    QTest::mouseClick(sheet->OkButton(), Qt::LeftButton);
    EXPECT_TRUE(real->IsEnabled());
    Tick();
    EXPECT_EQ(window.Take(), (std::vector<Post>{{window.Id(), kMotionMessage, 1, 0}}));
}

// A schedule that turned off while its page was open, then was widened to cover the time of OK:
// OK keeps the state the schedule last posted, so the tick switches the service on again.
TEST_F(PageFixture, OkKeepsTheStateTheSchedulePostedWhileThePageWasOpen) {
    // 16:59 is inside 8 to 17, so the first tick posts 1, and at 17:00:01 the next tick posts 0.
    // The page's interval is then widened to 8 to 18 on its own 1 January 1999 base, and OK at
    // 17:05 falls inside it.
    now.Set(Date(2009, 6, 10, 16, 59));
    AddDaySchedule(8, 17, 1);
    Tick();
    EXPECT_EQ(window.Take(), (std::vector<Post>{{window.Id(), kMotionMessage, 1, 0}}));

    CPrPgDateRecurBasic* page = Open();
    ASSERT_TRUE(page);
    now.Set(Date(2009, 6, 10, 17, 0, 1));
    Tick();
    EXPECT_EQ(window.Take(), (std::vector<Post>{{window.Id(), kMotionMessage, 0, 0}}));

    auto* intervals = C<CBCGTimeIntervals>(page, 1573);
    intervals->RemoveAll();
    intervals->AddInterval(Date(1999, 1, 1, 8), Date(1999, 1, 1, 18), 0);
    now.Set(Date(2009, 6, 10, 17, 5));
    QTest::mouseClick(sheet->OkButton(), Qt::LeftButton);
    Tick();
    EXPECT_EQ(window.Take(), (std::vector<Post>{{window.Id(), kMotionMessage, 1, 0}}));
}

// IDNO leaves the schedule in place; the box asks "Delete this schedule?" with a warning icon and
// Yes and No. IDYES removes the schedule from the scheduler and the page from the sheet at once,
// while the page object itself goes later, which the QPointer watches.
TEST_F(PageFixture, DeleteIsNotUndoneByCancelAndANewScheduleGoesWithItsPage) {
    AddDaySchedule(8, 17, 1);
    CPrPgDateRecurBasic* page = Open();
    ASSERT_TRUE(page);

    // "No" deletes nothing.
    boxes.SetAnswer(IDNO);
    QTest::mouseClick(C<QPushButton>(page, 1579), Qt::LeftButton);
    ASSERT_EQ(boxes.Records().size(), 1u);
    EXPECT_EQ(boxes.Records()[0].text, "Delete this schedule?");
    EXPECT_EQ(boxes.Records()[0].caption, "Warning");
    EXPECT_EQ(boxes.Records()[0].type, MB_ICONWARNING | MB_YESNO);
    EXPECT_EQ(scheduler->GetCount(), 1);

    boxes.SetAnswer(IDYES);
    QPointer<CPrPgDateRecurBasic> deleted = page;
    QTest::mouseClick(C<QPushButton>(page, 1579), Qt::LeftButton);
    EXPECT_EQ(scheduler->GetCount(), 0);
    EXPECT_EQ(sheet->GetPageIndex(page), -1);
    // The add page took its place and made a new schedule page; deleting that one frees its
    // schedule with the page, and the scheduler never sees it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !deleted; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return qobject_cast<CPrPgDateRecurBasic*>(sheet->GetActivePage()) != nullptr; }, 10000));
    auto* fresh = qobject_cast<CPrPgDateRecurBasic*>(sheet->GetActivePage());
    ASSERT_TRUE(fresh->IsNewSchedule());
    QPointer<CPrPgDateRecurBasic> freshGone = fresh;
    QTest::mouseClick(C<QPushButton>(fresh, 1579), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !freshGone; }, 10000));

    // Cancel does not bring back the deleted schedule.
    QTest::mouseClick(sheet->CancelButton(), Qt::LeftButton);
    EXPECT_EQ(scheduler->GetCount(), 0);
}
