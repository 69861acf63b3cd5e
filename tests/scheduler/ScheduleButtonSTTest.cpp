/*
 * Tests the schedule button. Rendering it with grab sets an icon id and a tooltip from the
 * schedules that carry its own name, and clicking it opens the recurring-date sheet as a modal
 * dialog. ButtonFixture fixes the clock at noon on 10 June 2009 and binds the button to a name,
 * caption, message and test host over a scheduler. WhenModal callbacks run while the sheet is
 * open: they inspect it and press Cancel or OK, which ends the dialog so the click returns. The
 * test then checks the scheduler's list, the main window's posts and the repainted icon.
 */
#include "scheduler/ScheduleButtonST.h"

#include "scheduler/PrPgDateRecurBasic.h"
#include "scheduler/PrShtDateRecur.h"
#include "tests/scheduler/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPointer>
#include <QTest>

#include <functional>
#include <string>

using namespace corvanta::test;

namespace {

const std::string kEmail = "SCHEDULE_EMAIL_ALARM";
constexpr UINT kEmailMessage = 1027;

// The interval sits on the zero day 1899-12-30 and carries only times of day, so against the
// fixture's noon, 8 to 17 covers now, while 8 to 9 and 18 to 20 do not.
void AddDaySchedule(CScheduler& scheduler, const std::string& name, int fromHour, int toHour, int enabled) {
    auto s = std::make_unique<CSchedule>();
    s->SetName(name);
    s->SetStartDate("01/01/2009");
    s->AddInterval(Date(1899, 12, 30, fromHour), Date(1899, 12, 30, toHour));
    s->SetEnabled(enabled);
    scheduler.AddSchedule(std::move(s));
}

// The clock is declared first so that it is fixed before anything else is built, and the host
// comes after the scheduler and window it refers to.
struct ButtonFixture {
    ButtonFixture() {
        button.SetScheduleName(kEmail);
        button.SetScheduleCaption("E-mail Alarm");
        // The button takes the message as int, but schedules report it as UINT, which is what the
        // test compares against.
        button.SetScheduleMessage(static_cast<int>(kEmailMessage));
        button.SetScheduleHost(&host);
    }
    FixedNow now{Date(2009, 6, 10, 12)};
    MainWindowProbe window;
    std::unique_ptr<CScheduler> scheduler = PausedScheduler();
    TestScheduleHost host{scheduler.get(), window.Id()};
    CScheduleButtonST button;
};

} // namespace

TEST(ScheduleButton, PaintShowsTheSummaryOfItsName) {
    const struct {
        const char* what;
        std::function<void(CScheduler&)> setUp;
        // In these cases 982 goes with no schedule of the button's name, 983 with schedules of
        // which none is enabled, and 984 with at least one enabled, whether or not now falls
        // inside it.
        int icon;
        // Only schedules of the button's own name count: the FTP schedule in the second case
        // leaves the "none defined" text.
        const char* tooltip;
    } cases[] = {
        {"none", [](CScheduler&) {}, 982, "No schedules defined, service is ON all day."},
        {"only another name's", [](CScheduler& s) { AddDaySchedule(s, "SCHEDULE_FTP_ALARM", 8, 17, 1); }, 982,
         "No schedules defined, service is ON all day."},
        {"one disabled", [](CScheduler& s) { AddDaySchedule(s, kEmail, 8, 17, 0); }, 983,
         "1 schedule defined, service is ON all day."},
        {"three, two enabled, none active",
         [](CScheduler& s) {
             AddDaySchedule(s, kEmail, 8, 9, 1);
             AddDaySchedule(s, kEmail, 8, 17, 0);
             AddDaySchedule(s, kEmail, 18, 20, 1);
         },
         984, "3 schedules defined, 2 schedules enabled, current time IS NOT in schedule."},
        {"two, one enabled and active",
         [](CScheduler& s) {
             AddDaySchedule(s, kEmail, 8, 17, 1);
             AddDaySchedule(s, kEmail, 8, 17, 0);
         },
         984, "2 schedules defined, 1 schedule enabled, current time IS in schedule."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh fixture, so schedules never carry over between cases.
        ButtonFixture f;
        c.setUp(*f.scheduler);
        // grab renders the widget, and painting is what sets the icon and tooltip checked below.
        f.button.grab();
        EXPECT_EQ(f.button.GetIconId(), c.icon);
        EXPECT_EQ(f.button.toolTip().toStdString(), c.tooltip);
    }
}

TEST(ScheduleButton, AClickWithoutSchedulesOpensOnANewFirstPage) {
    ButtonFixture f;
    QString title;
    QStringList tabs;
    // The callback must be in place before the click, because the click does not return until the
    // modal sheet is closed.
    WhenModal([&](QDialog* dialog) {
        auto* sheet = qobject_cast<CPrShtDateRecur*>(dialog);
        ASSERT_TRUE(sheet);
        title = sheet->windowTitle();
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->GetPageCount() == 2; }, 10000));
        for (int i = 0; i < sheet->GetPageCount(); ++i)
            tabs << sheet->GetPageTitle(i);
        EXPECT_EQ(sheet->GetActiveIndex(), 0);
        // Cancelling ends the modal loop; without it the click below would never return.
        sheet->PressCancel();
    });
    QTest::mouseClick(&f.button, Qt::LeftButton);
    // The window title is built from the button's caption.
    EXPECT_EQ(title, "Specify when E-mail Alarm is ON");
    EXPECT_EQ(tabs, (QStringList{"Schedule 1", "Add Schedule"}));
    EXPECT_EQ(f.scheduler->GetCount(), 0);
    f.button.grab();
    // Cancel added no schedule, so the icon stays at the no-schedule id.
    EXPECT_EQ(f.button.GetIconId(), 982);
}

TEST(ScheduleButton, AScheduleMadeInItsSheetReportsToTheMainWindow) {
    ButtonFixture f;
    WhenModal([&](QDialog* dialog) {
        auto* sheet = qobject_cast<CPrShtDateRecur*>(dialog);
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->GetPageCount() == 2; }, 10000));
        auto* page = qobject_cast<CPrPgDateRecurBasic*>(sheet->GetActivePage());
        ASSERT_TRUE(page);
        QTest::mouseClick(static_cast<QCheckBox*>(page->Control(1555)), Qt::LeftButton);
        // OK closes the dialog and commits the new page's schedule to the scheduler, bound to the
        // host's window and the button's name and message.
        QTest::mouseClick(sheet->OkButton(), Qt::LeftButton);
    });
    QTest::mouseClick(&f.button, Qt::LeftButton);
    ASSERT_EQ(f.scheduler->GetCount(), 1);
    const CSchedule* made = f.scheduler->GetAt(0);
    EXPECT_EQ(made->GetName(), kEmail);
    EXPECT_EQ(made->GetWindow(), f.window.Id());
    EXPECT_EQ(made->GetMessage(), kEmailMessage);
    EXPECT_TRUE(made->IsEnabled());
    // The new page's whole-day interval covers now.
    f.scheduler->GetThread()->CheckSchedules();
    // Exactly one post reaches the main window on this check, carrying the button's message.
    EXPECT_EQ(f.window.Take(), (std::vector<Post>{{f.window.Id(), kEmailMessage, 1, 0}}));
    f.button.grab();
    // The button now has one enabled schedule of its name, which gives 984.
    EXPECT_EQ(f.button.GetIconId(), 984);
}
