/*
 * Tests the recurring-date sheet that a schedule button creates: each schedule of the button's
 * name gets a page titled by its place, followed by an "Add Schedule" page. SheetFixture fills a
 * scheduler with a given number of such schedules, binds the button to a test host over that
 * scheduler and shows the sheet it creates. Tests then activate pages and read the titles, the
 * page count and each page's schedule. Activating the add page inserts a new schedule page in
 * front of it, and cancelling commits nothing.
 */
#include "scheduler/PrShtDateRecur.h"

#include "scheduler/PrPgDateRecurBasic.h"
#include "scheduler/ScheduleButtonST.h"
#include "tests/scheduler/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <QTest>

using namespace corvanta::test;

namespace {

const std::string kMotionSchedule = "SCHEDULE_MOTION_DETECTION";

// Members are built in declaration order before this body runs, so the clock is fixed and the
// scheduler, window and host exist before any schedule is added; host points into scheduler and
// window, which outlive it because members are destroyed in reverse order, with sheet going first.
struct SheetFixture {
    explicit SheetFixture(int schedules) {
        for (int i = 0; i < schedules; ++i) {
            auto s = std::make_unique<CSchedule>();
            s->SetName(kMotionSchedule);
            s->SetOccurrences(100 + i);
            scheduler->AddSchedule(std::move(s));
        }
        button.SetScheduleName(kMotionSchedule);
        button.SetScheduleCaption("Motion Detection");
        // A new page's schedule is expected to carry this message and the host's window.
        button.SetScheduleMessage(1029);
        button.SetScheduleHost(&host);
        // The fixture owns the sheet; it is created only after name, caption, message and host are
        // set.
        sheet = button.CreateSheet();
        sheet->show();
    }
    QStringList Tabs() const {
        QStringList tabs;
        for (int i = 0; i < sheet->GetPageCount(); ++i)
            tabs << sheet->GetPageTitle(i);
        return tabs;
    }
    // Waits (at most 10 s) until the sheet holds that many pages.
    bool WaitForPages(int count) {
        return QTest::qWaitFor([&] { return sheet->GetPageCount() == count; }, 10000);
    }
    CPrPgDateRecurBasic* Page(int index) const {
        // qobject_cast yields null for any page that is not a CPrPgDateRecurBasic, so callers
        // check the result before using it.
        return qobject_cast<CPrPgDateRecurBasic*>(sheet->GetPage(index));
    }

    FixedNow now{Date(2009, 6, 10, 12)};
    MainWindowProbe window;
    std::unique_ptr<CScheduler> scheduler = PausedScheduler();
    TestScheduleHost host{scheduler.get(), window.Id()};
    CScheduleButtonST button;
    std::unique_ptr<CPrShtDateRecur> sheet;
};

} // namespace

TEST(ScheduleSheet, AddScheduleTwiceInsertsTwoPagesBeforeIt) {
    SheetFixture f(0);
    // Even with no schedules the sheet ends up with an empty "Schedule 1" page in front of the add
    // page.
    ASSERT_TRUE(f.WaitForPages(2));
    EXPECT_EQ(f.Tabs(), (QStringList{"Schedule 1", "Add Schedule"}));

    // Index 1 is the add page here; activating it grows the count from 2 to 3, and index 1 then
    // holds the new page.
    ASSERT_TRUE(f.sheet->SetActivePage(1));
    ASSERT_TRUE(f.WaitForPages(3));
    EXPECT_EQ(f.Tabs(), (QStringList{"Schedule 1", "Schedule 2", "Add Schedule"}));
    EXPECT_EQ(f.sheet->GetActiveIndex(), 1);
    ASSERT_TRUE(f.Page(1));
    EXPECT_TRUE(f.Page(1)->IsNewSchedule());
    EXPECT_EQ(f.Page(1)->GetSchedule()->GetWindow(), f.window.Id());
    EXPECT_EQ(f.Page(1)->GetSchedule()->GetMessage(), 1029u);

    // Cancel adds nothing to the scheduler.
    f.sheet->PressCancel();
    EXPECT_EQ(f.scheduler->GetCount(), 0);
}

TEST(ScheduleSheet, ExistingSchedulesInListOrderNamedByTheirPlace) {
    SheetFixture f(3);
    EXPECT_EQ(f.sheet->GetPageCount(), 4);
    EXPECT_EQ(f.sheet->GetActiveIndex(), 0);
    // Pages map to the scheduler's list by index and hold the same schedule pointers.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(f.Page(i)->GetSchedule(), f.scheduler->GetAt(i)) << i;
    // Shown in any order, each page names its tab by its place.
    ASSERT_TRUE(f.sheet->SetActivePage(2));
    // Activating existing pages, unlike the add page, inserts nothing, so the count stays 4.
    ASSERT_TRUE(f.sheet->SetActivePage(1));
    EXPECT_EQ(f.Tabs(), (QStringList{"Schedule 1", "Schedule 2", "Schedule 3", "Add Schedule"}));
    EXPECT_EQ(f.sheet->GetPageCount(), 4);
}
