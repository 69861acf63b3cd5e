// The tick runs twice a second over every schedule: once the states are reported, it must not
// allocate per schedule (reading the start texts, the regional date order and the time test).
#include "scheduler/Scheduler.h"
#include "scheduler/SchedulerThread.h"

#include "tests/scheduler/SchedulerTestSupport.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>

using namespace corvanta::test;

TEST(SchedulerThread, ATickAllocatesNothingPerSchedule) {
    PostRecorder recorder;
    FixedNow now(Date(2009, 6, 10, 12, 30));
    SetRegionalValue("sShortDate", "M/d/yyyy");
    CScheduler scheduler;
    // Pausing the thread leaves the ticks to the explicit CheckSchedules calls below, so the
    // counted tick is not raced by a timed one; the test stops if the paused state is not reached
    // within 200.
    scheduler.GetThread()->PostPause();
    ASSERT_TRUE(scheduler.GetThread()->WaitForState(CThread::STATE_PAUSED, 200));
    constexpr int kSchedules = 35;
    // Thirty-five schedules: i % 7 picks one of seven names and messages, i / 7 picks the pattern
    // (0 every 3 days, 1 weekly, 2 monthly by day, 3 monthly by offset, 4 yearly), and odd i use
    // the unpadded start text so both date forms are read under the M/d/yyyy regional order.
    for (int i = 0; i < kSchedules; ++i) {
        auto s = std::make_unique<CSchedule>();
        s->SetName(kScheduleFeatures[i % 7].name);
        s->SetWindow(1);
        s->SetMessage(kScheduleFeatures[i % 7].message);
        s->SetStartDate(i % 2 ? "3/2/1999" : "03/02/2008");
        // The interval is 08:00 to 17:00 on the zero date, so only its time of day counts.
        s->AddInterval(Date(1899, 12, 30, 8), Date(1899, 12, 30, 17));
        switch (i / 7) {
        case 0:
            s->SetEveryNDays(3);
            break;
        case 1:
            s->SetWeekly();
            s->SetMonday(1);
            s->SetWednesday(1);
            break;
        case 2:
            s->SetMonthly();
            s->SetMonthlyDay(10);
            break;
        case 3:
            s->SetMonthly();
            s->SetMonthlyKind(2);
            s->SetOffsetDayKind(4);
            s->SetOffsetDirection(1);
            s->SetOffsetDays(3);
            break;
        default:
            s->SetYearly();
            s->SetYearlyNthKind();
            s->SetYearlyNthMonth(6);
            s->SetYearlyOrdinal(1);
            s->SetYearlyDayKind(4);
            break;
        }
        s->SetEnabled(1);
        scheduler.AddSchedule(std::move(s));
    }
    // The first tick reports every state.
    scheduler.GetThread()->CheckSchedules();
    // The reporting tick must have posted something; this shows the schedules are live before
    // counting starts.
    ASSERT_FALSE(recorder.Take().empty());

    // Only allocations made from here on are counted, so the first tick's reporting is left out.
    corvanta::test::CThreadAllocations allocations;
    scheduler.GetThread()->CheckSchedules();
    // Fewer allocations than schedules: even one allocation per schedule would reach 35 and fail.
    EXPECT_LT(allocations.Count(), static_cast<std::uint64_t>(kSchedules));
}
