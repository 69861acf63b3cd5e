#include "scheduler/Scheduler.h"
#include "scheduler/SchedulerThread.h"

#include "tests/scheduler/SchedulerTestSupport.h"
#include "tests/support/HeldClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace corvanta::test;

namespace {

constexpr std::int32_t kWindow = 4242;
constexpr UINT kMotion = 1029;
const std::string kMotionName = "SCHEDULE_MOTION_DETECTION";

const Post kOn{kWindow, kMotion, 1, 0};
const Post kOff{kWindow, kMotion, 0, 0};

// A scheduler whose thread is paused, so that only the test's own calls tick it.
std::unique_ptr<CScheduler> PausedScheduler() {
    auto scheduler = std::make_unique<CScheduler>();
    scheduler->GetThread()->PostPause();
    EXPECT_TRUE(scheduler->GetThread()->WaitForState(CThread::STATE_PAUSED, 200));
    return scheduler;
}

// A daily schedule from 1 January 2009, covering fromHour:00:00 to toHour:00:00.
std::unique_ptr<CSchedule> DaySchedule(int fromHour, int toHour, int enabled = 1,
                                       const std::string& name = kMotionName) {
    auto s = std::make_unique<CSchedule>();
    s->SetName(name);
    s->SetStartDate("01/01/2009");
    s->AddInterval(Date(1899, 12, 30, fromHour), Date(1899, 12, 30, toHour));
    s->SetEnabled(enabled);
    return s;
}

CSchedule* AddBound(CScheduler& scheduler, std::unique_ptr<CSchedule> s) {
    s->SetWindow(kWindow);
    s->SetMessage(kMotion);
    return scheduler.AddSchedule(std::move(s));
}

class SchedulerTick : public ::testing::Test {
protected:
    // The posts of one tick at that time of 10 June 2009.
    std::vector<Post> TickAt(int hour, int minute = 0, int second = 0) {
        now.Set(Date(2009, 6, 10, hour, minute, second));
        scheduler->GetThread()->CheckSchedules();
        return recorder.Take();
    }

    PostRecorder recorder;
    FixedNow now{Date(2009, 6, 10, 7)};
    std::unique_ptr<CScheduler> scheduler = PausedScheduler();
};

} // namespace

TEST(Schedule, TransitionsAndEnabledState) {
    FixedNow now(Date(2009, 6, 10, 9));
    CSchedule s;
    // Last posted state -> (transition when active, when not active).
    const struct {
        int state, active, inactive;
    } table[] = {{0, 5, 6}, {1, 1, 6}, {5, 1, 6}, {2, 5, 2}, {6, 5, 2}};
    for (const auto& row : table) {
        s.SetState(row.state);
        EXPECT_EQ(s.TransitionFor(TRUE), row.active) << row.state;
        EXPECT_EQ(s.TransitionFor(FALSE), row.inactive) << row.state;
    }

    // Only the enabled value in the pattern counts as "in schedule now".
    s.SetStartDate("01/01/2009");
    s.AddInterval(Date(1899, 12, 30, 8), Date(1899, 12, 30, 17));
    EXPECT_FALSE(s.IsInScheduleNow());
    s.SetEnabled(1);
    EXPECT_TRUE(s.IsInScheduleNow());
    EXPECT_EQ(s.GetTransition(), 5);
    now.Set(Date(2009, 6, 10, 17, 0, 1));
    EXPECT_FALSE(s.IsInScheduleNow());

    // An equal value keeps the last posted state, a new one resets it.
    s.SetState(5);
    s.SetEnabled(1);
    EXPECT_EQ(s.GetState(), 5);
    s.SetEnabled(0);
    EXPECT_EQ(s.GetState(), 0);
}

TEST(Schedule, TriggerPostsOnlyWithAWindow) {
    PostRecorder recorder;
    CSchedule s;
    s.SetMessage(kMotion);
    EXPECT_FALSE(s.Trigger(1));
    s.SetWindow(kWindow);
    EXPECT_TRUE(s.Trigger(1));
    EXPECT_TRUE(s.Trigger(0));
    EXPECT_EQ(recorder.Take(), (std::vector<Post>{kOn, kOff}));
    recorder.SetAccept(false);
    EXPECT_FALSE(s.Trigger(1));
}

TEST(Schedule, CopyScheduleFromTakesEveryField) {
    CScheduler scheduler;
    CSchedule source;
    source.SetName(kMotionName);
    source.SetWindow(kWindow);
    source.SetMessage(kMotion);
    source.SetScheduler(&scheduler);
    source.SetMonthlyKind(2);
    source.SetOffsetDays(4);
    source.AddAddedDate(Date(2009, 3, 4));
    source.SetEnabled(1);
    source.SetState(5);
    CSchedule copy;
    copy.CopyScheduleFrom(source);
    EXPECT_EQ(PatternFields(copy), PatternFields(source));
    EXPECT_EQ(copy.GetName(), kMotionName);
    EXPECT_EQ(copy.GetWindow(), kWindow);
    EXPECT_EQ(copy.GetMessage(), kMotion);
    EXPECT_EQ(copy.GetState(), 5);
    EXPECT_EQ(copy.GetScheduler(), &scheduler);
}

TEST(Scheduler, ListAndRegistration) {
    auto scheduler = PausedScheduler();
    CSchedule* a = scheduler->AddSchedule(DaySchedule(8, 17));
    CSchedule* b = scheduler->AddSchedule(DaySchedule(8, 17, 0, "SCHEDULE_SOUND_ALARM"));
    CSchedule* c = scheduler->AddSchedule(DaySchedule(9, 10));
    EXPECT_EQ(scheduler->GetCount(), 3);
    EXPECT_EQ(scheduler->GetAt(0), a);
    EXPECT_EQ(scheduler->GetAt(2), c);
    EXPECT_EQ(scheduler->GetAt(3), nullptr);
    EXPECT_EQ(scheduler->GetAt(-1), nullptr);
    EXPECT_EQ(a->GetScheduler(), scheduler.get());

    // Exact names only; every schedule of the name; none created.
    EXPECT_EQ(scheduler->RegisterSchedule("schedule_motion_detection", 1, 2), 0);
    EXPECT_EQ(a->GetWindow(), 0);
    EXPECT_EQ(scheduler->RegisterSchedule(kMotionName, kWindow, kMotion), 0);
    EXPECT_EQ(scheduler->RegisterSchedule("SCHEDULE_PAGER_ALARM", kWindow, 1028), 0);
    for (CSchedule* s : {a, c}) {
        EXPECT_EQ(s->GetWindow(), kWindow);
        EXPECT_EQ(s->GetMessage(), kMotion);
    }
    EXPECT_EQ(b->GetWindow(), 0);
    EXPECT_EQ(scheduler->GetCount(), 3);

    // A schedule that was never added is neither found nor deleted.
    CSchedule stranger;
    EXPECT_FALSE(scheduler->RemoveSchedule(&stranger));
    EXPECT_TRUE(scheduler->RemoveSchedule(b));
    EXPECT_EQ(scheduler->GetCount(), 2);
    EXPECT_EQ(scheduler->GetAt(1), c);
}

TEST_F(SchedulerTick, DayScheduleSwitchesOnAtItsStartAndOffAfterItsEnd) {
    AddBound(*scheduler, DaySchedule(8, 17));
    const struct {
        int hour, minute, second;
        std::vector<Post> posts;
    } ticks[] = {
        {7, 59, 59, {kOff}}, // the first tick reports the state
        {7, 59, 59, {}},     {8, 0, 0, {kOn}}, {8, 0, 1, {}},      {12, 0, 0, {}},
        {16, 59, 59, {}},    {17, 0, 0, {}},   {17, 0, 1, {kOff}}, {23, 0, 0, {}},
    };
    for (const auto& tick : ticks)
        EXPECT_EQ(TickAt(tick.hour, tick.minute, tick.second), tick.posts)
            << tick.hour << ":" << tick.minute << ":" << tick.second;
}

TEST_F(SchedulerTick, OverlappingSchedulesOfOneFeatureInEitherOrder) {
    for (bool morningFirst : {true, false}) {
        SCOPED_TRACE(morningFirst ? "08-12 first" : "11-17 first");
        scheduler = PausedScheduler();
        if (morningFirst) {
            AddBound(*scheduler, DaySchedule(8, 12));
            AddBound(*scheduler, DaySchedule(11, 17));
        } else {
            AddBound(*scheduler, DaySchedule(11, 17));
            AddBound(*scheduler, DaySchedule(8, 12));
        }
        EXPECT_EQ(TickAt(7), (std::vector<Post>{kOff, kOff}));
        EXPECT_EQ(TickAt(8), (std::vector<Post>{kOn}));
        EXPECT_EQ(TickAt(11), (std::vector<Post>{kOn}));
        EXPECT_EQ(TickAt(12), std::vector<Post>{});
        EXPECT_EQ(TickAt(12, 0, 1), std::vector<Post>{});
        EXPECT_EQ(TickAt(15), std::vector<Post>{});
        EXPECT_EQ(TickAt(17), std::vector<Post>{});
        // Both report off: each was on or held back while the other was on.
        EXPECT_EQ(TickAt(17, 0, 1), (std::vector<Post>{kOff, kOff}));
        EXPECT_EQ(TickAt(18), std::vector<Post>{});
    }
}

TEST_F(SchedulerTick, NothingIsPostedUntilAWindowTakesIt) {
    scheduler->AddSchedule(DaySchedule(8, 17));
    EXPECT_EQ(TickAt(9), std::vector<Post>{});
    EXPECT_EQ(TickAt(10), std::vector<Post>{});
    scheduler->RegisterSchedule(kMotionName, kWindow, kMotion);
    // A refused post is tried again at the next tick.
    recorder.SetAccept(false);
    EXPECT_EQ(TickAt(10, 0, 1), std::vector<Post>{});
    recorder.SetAccept(true);
    EXPECT_EQ(TickAt(10, 0, 2), std::vector<Post>{kOn});
    EXPECT_EQ(TickAt(10, 0, 3), std::vector<Post>{});
}

TEST_F(SchedulerTick, DisabledSchedulesLeaveTheFeatureOn) {
    CSchedule* first = AddBound(*scheduler, DaySchedule(8, 17, 0));
    AddBound(*scheduler, DaySchedule(8, 17, 0));
    AddBound(*scheduler, DaySchedule(9, 10, 0));
    // A feature without schedules (the sound alarm here) never hears anything.
    EXPECT_EQ(TickAt(7), (std::vector<Post>{kOn, kOn, kOn}));
    EXPECT_EQ(TickAt(9), std::vector<Post>{});
    // Enabling one outside its interval switches the feature off; disabling it again, on.
    first->SetEnabled(1);
    EXPECT_EQ(TickAt(7, 30), std::vector<Post>{kOff});
    first->SetEnabled(0);
    EXPECT_EQ(TickAt(7, 31), std::vector<Post>{kOn});
    EXPECT_EQ(TickAt(7, 32), std::vector<Post>{});
}

TEST_F(SchedulerTick, DeletingASchedulePostsItsFeatureAgain) {
    // The only schedule, enabled and off: the feature is switched on.
    CSchedule* only = AddBound(*scheduler, DaySchedule(8, 17));
    EXPECT_EQ(TickAt(7), std::vector<Post>{kOff});
    EXPECT_TRUE(scheduler->RemoveSchedule(only));
    EXPECT_EQ(TickAt(7, 0, 1), std::vector<Post>{kOn});
    EXPECT_EQ(TickAt(7, 0, 2), std::vector<Post>{});

    // The only enabled one, beside a disabled one: on through the one left.
    CSchedule* enabled = AddBound(*scheduler, DaySchedule(8, 17));
    AddBound(*scheduler, DaySchedule(8, 17, 0));
    EXPECT_EQ(TickAt(7, 1), (std::vector<Post>{kOff, kOff}));
    EXPECT_TRUE(scheduler->RemoveSchedule(enabled));
    EXPECT_EQ(TickAt(7, 2), std::vector<Post>{kOn});

    // The active one, beside an enabled one outside its interval: off.
    scheduler = PausedScheduler();
    CSchedule* active = AddBound(*scheduler, DaySchedule(8, 17));
    AddBound(*scheduler, DaySchedule(18, 19));
    EXPECT_EQ(TickAt(9), std::vector<Post>{kOn});
    EXPECT_TRUE(scheduler->RemoveSchedule(active));
    EXPECT_EQ(TickAt(9, 0, 1), std::vector<Post>{kOff});

    // A refused switch-on is tried again; an unbound schedule leaves nothing to switch.
    scheduler = PausedScheduler();
    CSchedule* last = AddBound(*scheduler, DaySchedule(8, 17));
    EXPECT_EQ(TickAt(7), std::vector<Post>{kOff});
    EXPECT_TRUE(scheduler->RemoveSchedule(last));
    recorder.SetAccept(false);
    TickAt(7, 0, 1);
    recorder.SetAccept(true);
    EXPECT_EQ(TickAt(7, 0, 2), std::vector<Post>{kOn});
    EXPECT_TRUE(scheduler->RemoveSchedule(scheduler->AddSchedule(DaySchedule(8, 17))));
    EXPECT_EQ(TickAt(7, 0, 3), std::vector<Post>{});
}

TEST_F(SchedulerTick, ADayMovedIntoTheMonthBeforeSwitchesOn) {
    // The first Monday of March 2009 (the 2nd) minus 3 days: 27 February.
    auto s = DaySchedule(8, 17);
    s->SetStartDate("02/01/2009");
    s->SetMonthly();
    s->SetMonthlyKind(2);
    s->SetOffsetOrdinal(0);
    s->SetOffsetDayKind(4);
    s->SetOffsetDirection(1);
    s->SetOffsetDays(3);
    AddBound(*scheduler, std::move(s));
    const struct {
        COleDateTime at;
        std::vector<Post> posts;
    } ticks[] = {
        {Date(2009, 2, 26, 9), {kOff}}, {Date(2009, 2, 27, 7, 59, 59), {}},
        {Date(2009, 2, 27, 8), {kOn}},  {Date(2009, 2, 27, 17, 0, 1), {kOff}},
        {Date(2009, 3, 2, 9), {}},
    };
    for (const auto& tick : ticks) {
        now.Set(tick.at);
        scheduler->GetThread()->CheckSchedules();
        EXPECT_EQ(recorder.Take(), tick.posts) << Text(tick.at);
    }
}

TEST(SchedulerThread, TicksOnItsOwn) {
    PostRecorder recorder;
    // The clock of the test; the thread waits its 500 ms on the installed clock where the waits
    // of the thread class follow it, in real time otherwise. Installed before the thread starts,
    // removed after it stopped.
    struct ClockScope {
        CSimulatedClock clock{Date(2009, 6, 10, 9)};
        ClockScope() { InstallClock(&clock); }
        ~ClockScope() { InstallClock(nullptr); }
    } time;
    auto scheduler = PausedScheduler();
    AddBound(*scheduler, DaySchedule(8, 17));
    scheduler->GetThread()->PostContinue();
    // A tick at a time until the thread posted: at most 30 s of real time.
    bool posted = false;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!posted && std::chrono::steady_clock::now() < giveUp) {
        time.clock.Advance(CSchedulerThread::kTickMs);
        posted = recorder.WaitForCount(1, 20);
    }
    ASSERT_TRUE(posted);
    EXPECT_EQ(recorder.Take().front(), kOn);
    EXPECT_EQ(scheduler->GetThread()->GetState(), CThread::STATE_RUNNING);
    scheduler.reset();
}

// A running scheduler on a simulated clock that moves only when told; installed before the
// thread starts, removed after it stopped.
class SchedulerSleep : public ::testing::Test {
protected:
    void TearDown() override { scheduler.reset(); }

    // The first tick's posts, which come at once after the list changed (the clock stands still);
    // then the thread is asleep again.
    std::vector<Post> FirstTick(std::size_t count = 1) {
        EXPECT_TRUE(recorder.WaitForCount(count, 10000));
        EXPECT_TRUE(clock.WaitForWaiters(1, 10000));
        return recorder.Take();
    }

    PostRecorder recorder;
    struct Scope {
        explicit Scope(CSimulatedClock& c) { InstallClock(&c); }
        ~Scope() { InstallClock(nullptr); }
    };
    CSimulatedClock clock{Date(2009, 6, 10, 7)};
    Scope scope{clock};
    std::unique_ptr<CScheduler> scheduler = std::make_unique<CScheduler>();
};

// The thread sleeps from its tick to the moment the schedule switches (an interval's start, the
// second after its end, midnight into a covered day) and posts the switch there.
TEST_F(SchedulerSleep, SwitchesAtTheNextEdgeItSleptUntil) {
    const auto thursdays = [] {
        auto s = DaySchedule(0, 23);
        s->SetWeekly();
        s->SetThursday(1);
        return s;
    };
    const auto eightToFive = [] { return DaySchedule(8, 17); };
    const struct {
        const char* what;
        COleDateTime start;
        std::function<std::unique_ptr<CSchedule>()> schedule;
        Post first, then;
        std::int64_t toSwitchMs;
    } cases[] = {
        {"interval start", Date(2009, 6, 10, 7, 59, 30), eightToFive, kOff, kOn, 30000},
        {"after interval end", Date(2009, 6, 10, 16, 59, 30), eightToFive, kOn, kOff, 31000},
        {"midnight into Thursday", Date(2009, 6, 10, 23, 59, 30), thursdays, kOff, kOn, 30000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        scheduler.reset();
        clock.Set(c.start);
        scheduler = std::make_unique<CScheduler>();
        AddBound(*scheduler, c.schedule());
        EXPECT_EQ(FirstTick(), std::vector<Post>{c.first});
        clock.Advance(c.toSwitchMs - 1);
        EXPECT_FALSE(recorder.WaitForCount(1, 200));
        clock.Advance(1);
        ASSERT_TRUE(recorder.WaitForCount(1, 10000));
        EXPECT_EQ(recorder.Take(), std::vector<Post>{c.then});
    }
}

// A schedule changed in place under the list's lock is seen when the lock is let go of, the clock
// standing still; so are deleted ones (the feature left without a schedule is switched on).
TEST_F(SchedulerSleep, AChangeUnderTheListsLockIsSeenAtOnce) {
    CSchedule* s = AddBound(*scheduler, DaySchedule(10, 17));
    CSchedule* other = AddBound(*scheduler, DaySchedule(11, 12, 0));
    EXPECT_EQ(FirstTick(2), (std::vector<Post>{kOff, kOff}));
    {
        std::lock_guard lock(scheduler->Lock());
        s->SetEnabled(0);
    }
    ASSERT_TRUE(recorder.WaitForCount(1, 10000));
    EXPECT_EQ(recorder.Take(), std::vector<Post>{kOn});
    ASSERT_TRUE(clock.WaitForWaiters(1, 10000));
    {
        std::lock_guard lock(scheduler->Lock());
        s->SetEnabled(1);
    }
    ASSERT_TRUE(recorder.WaitForCount(1, 10000));
    EXPECT_EQ(recorder.Take(), std::vector<Post>{kOff});
    ASSERT_TRUE(clock.WaitForWaiters(1, 10000));
    {
        std::lock_guard lock(scheduler->Lock());
        EXPECT_TRUE(scheduler->RemoveSchedule(s));
        EXPECT_TRUE(scheduler->RemoveSchedule(other));
    }
    ASSERT_TRUE(recorder.WaitForCount(1, 10000));
    EXPECT_EQ(recorder.Take(), std::vector<Post>{kOn});
}

// A refused post is tried again half a second later, however far the next switch lies.
TEST_F(SchedulerSleep, ARefusedPostIsTriedAgainAtTheNextTick) {
    // The other window's post tells that the tick which was refused has run.
    constexpr std::int32_t kOtherWindow = 4343;
    PostRecorder other({kOtherWindow});
    recorder.SetAccept(false);
    {
        std::lock_guard lock(scheduler->Lock());
        AddBound(*scheduler, DaySchedule(6, 17));
        auto sound = DaySchedule(6, 17, 1, "SCHEDULE_SOUND_ALARM");
        sound->SetWindow(kOtherWindow);
        sound->SetMessage(1025);
        scheduler->AddSchedule(std::move(sound));
    }
    ASSERT_TRUE(other.WaitForCount(1, 10000));
    ASSERT_TRUE(clock.WaitForWaiters(1, 10000));
    recorder.SetAccept(true);
    clock.Advance(CSchedulerThread::kTickMs);
    ASSERT_TRUE(recorder.WaitForCount(1, 10000));
    EXPECT_EQ(recorder.Take(), std::vector<Post>{kOn});
}

// The scheduler goes while its thread is in the middle of a tick, which holds the list: the end
// waits for the tick however long it takes (the tick reads the schedules until it is done).
TEST(SchedulerThread, EndingTheSchedulerWaitsForTheTickInProgress) {
    PostRecorder recorder;
    HeldClockScope time;
    auto scheduler = std::make_unique<CScheduler>();
    AddBound(*scheduler, DaySchedule(8, 17));
    time.clock.Hold(static_cast<int>(scheduler->GetThread()->GetThreadId()));
    ASSERT_TRUE(time.clock.AdvanceUntilHeld(CSchedulerThread::kTickMs));
    EXPECT_TRUE(time.clock.EndWaitsForTheHeldThread([&] { scheduler.reset(); }));
}
