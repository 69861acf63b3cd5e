/*
 * Tests the job framework in-process: per-kind identifier counters, the manager's round-robin Tick
 * over its job list, removal while the cursor rests on a job, which manager is current, and how
 * jobs attach to and detach from it. NamedJob appends its letter to a shared string on each step,
 * so the order of steps reads as a string such as "BABA". The last test drives a HeadJob on a
 * simulated clock with a fixate command sent through HeadExecuteCommand.
 */
#include "head/JobManager.h"

#include "common/Clock.h"
#include "head/HeadEngine.h"
#include "head/HeadJob.h"
#include "head/VisionDevice.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// A job that writes its name into a shared log on every step.
class NamedJob : public GenericJob {
public:
    // The log is held by reference, so the string passed in must outlive the job; passing false
    // for canStart makes Start refuse the job.
    NamedJob(char name, std::string& log, JobManager* manager, bool canStart = true)
        : GenericJob(&m_id, manager, nullptr, false), m_name(name), m_log(log), m_canStart(canStart) {}
    bool CanStart() override { return m_canStart; }
    void Step() override { m_log += m_name; }

private:
    GenericIdentifier<GenericJob> m_id;
    char m_name;
    std::string& m_log;
    bool m_canStart;
};

// Runs n ticks and returns a copy of the log as it then stands; a caller that wants only the new
// letters clears the log first.
std::string Ticks(JobManager& manager, int n, const std::string& log) {
    for (int i = 0; i < n; ++i)
        manager.Tick();
    return log;
}

} // namespace

TEST(JobFramework, IdentifiersCountPerKindAndHeadJobIdentifiersAreAllEqual) {
    GenericIdentifier<GenericJob> a;
    GenericIdentifier<JobManager> managerId;
    GenericIdentifier<GenericJob> b;
    // The GenericIdentifier<JobManager> made between a and b took no number from the job counter,
    // so b is exactly one past a.
    EXPECT_EQ(b.GetId(), a.GetId() + 1);
    EXPECT_FALSE(a.IsEqual(b));
    EXPECT_EQ(a.GetKind(), 0);
    GenericIdentifier<GenericJob> copy(a);
    EXPECT_EQ(copy.GetId(), a.GetId());
    EXPECT_TRUE(copy.IsEqual(a));
    GenericIdentifier<JobManager> nextManager;
    EXPECT_EQ(nextManager.GetId(), managerId.GetId() + 1);

    HeadJobIdentifier h1, h2;
    EXPECT_NE(h1.GetId(), h2.GetId());
    EXPECT_EQ(h1.GetKind(), 190);
    // Two head job identifiers with different ids still compare equal, so their IsEqual does not
    // rest on the id.
    EXPECT_TRUE(h1.IsEqual(h2));
    EXPECT_FALSE(h1.IsEqual(a)); // a plain identifier has another kind
}

TEST(JobFramework, EachTickStepsTheNextRunningJobNewestFirst) {
    JobManager manager{GenericIdentifier<JobManager>()};
    std::string log;
    EXPECT_EQ(Ticks(manager, 3, log), ""); // empty manager

    NamedJob a('A', log, &manager), b('B', log, &manager);
    EXPECT_EQ(Ticks(manager, 2, log), ""); // created, not started
    a.Start();
    b.Start();
    // Each tick steps one job; b was constructed last and stands first in the list, so with both
    // started the steps alternate B, A.
    EXPECT_EQ(Ticks(manager, 4, log), "BABA");
    a.Stop();
    log.clear();
    // The stopped job is passed over, so B gets every tick.
    EXPECT_EQ(Ticks(manager, 3, log), "BBB");

    // A job that may not start is marked stopped and never runs.
    NamedJob refused('R', log, &manager, false);
    EXPECT_FALSE(refused.Start());
    EXPECT_NE(refused.GetState() & GenericJob::kStopped, 0);
    log.clear();
    EXPECT_EQ(Ticks(manager, 2, log), "BB");
}

TEST(JobFramework, RemovingTheJobUnderTheCursorMovesTheCursorOn) {
    JobManager manager{GenericIdentifier<JobManager>()};
    std::string log;
    NamedJob a('A', log, &manager), b('B', log, &manager), c('C', log, &manager); // list: C B A
    for (NamedJob* job : {&a, &b, &c})
        job->Start();
    EXPECT_EQ(Ticks(manager, 2, log), "CB"); // the cursor is on B
    EXPECT_TRUE(manager.RemoveJob(&b));      // it moves on to A
    log.clear();
    // The cursor holds the job stepped last; once it moves from B to A, the next tick steps the
    // job after A and wraps round to C, which gives C, A, C.
    EXPECT_EQ(Ticks(manager, 3, log), "CAC");
    EXPECT_FALSE(manager.RemoveJob(&b)); // not in the list: nothing changes
    EXPECT_EQ(manager.JobCount(), 2u);
}

TEST(JobFramework, TheFirstManagerIsCurrentAndAJobFindsTheCurrentOne) {
    auto first = std::make_unique<JobManager>(GenericIdentifier<JobManager>());
    JobManager second{GenericIdentifier<JobManager>()};
    EXPECT_EQ(JobManager::Current(), first.get());
    EXPECT_TRUE(IsCurrentManager(first.get()));
    EXPECT_FALSE(IsCurrentManager(&second));
    EXPECT_TRUE(second.IsIdentifiedBy(second.Identifier()));
    EXPECT_FALSE(second.IsIdentifiedBy(*first));

    // MakeCurrent returns the manager that was current before the call.
    EXPECT_EQ(second.MakeCurrent(), first.get());
    EXPECT_FALSE(IsCurrentManager(first.get()));
    EXPECT_EQ(first->MakeCurrent(), &second);

    // Destroying the current one makes the newest one left current.
    first.reset();
    EXPECT_EQ(JobManager::Current(), &second);
    EXPECT_TRUE(IsCurrentManager(&second));
}

TEST(JobFramework, AManagerDestroyedBeforeItsJobsLetsThemGo) {
    std::string log;
    auto manager = std::make_unique<JobManager>(GenericIdentifier<JobManager>());
    auto job = std::make_unique<NamedJob>('A', log, manager.get());
    // Constructed without a manager, the head job joins JobManager::Current(), which is the
    // manager above, so the count reaches two.
    HeadJob head{HeadJobIdentifier()};
    ASSERT_EQ(head.Manager(), manager.get());
    EXPECT_EQ(manager->JobCount(), 2u);
    manager.reset();
    EXPECT_EQ(job->Manager(), nullptr);
    EXPECT_EQ(head.Manager(), nullptr);
    EXPECT_EQ(JobManager::Current(), nullptr);
    job.reset(); // touches no freed manager
}

TEST(JobFramework, AJobGoingAwayRemovesItsOwnEntry) {
    JobManager manager{GenericIdentifier<JobManager>()};
    std::string log;
    NamedJob a('A', log, &manager);
    a.Start();
    auto head = std::make_unique<HeadJob>(HeadJobIdentifier());
    auto b = std::make_unique<NamedJob>('B', log, &manager); // list: B, head, A
    b->Start();
    head->Start();
    EXPECT_EQ(manager.JobCount(), 3u);
    head.reset(); // a plain job stands before it in the list
    EXPECT_EQ(manager.JobCount(), 2u);
    EXPECT_EQ(Ticks(manager, 2, log), "BA");
    b.reset();
    log.clear();
    EXPECT_EQ(Ticks(manager, 2, log), "AA");
}

TEST(JobFramework, AHeadJobResetsTheEngineAndStepsOnlyWhileFixating) {
    CSimulatedClock clock;
    InstallClock(&clock);
    HeadEngineInit("all");
    {
        HeadJob orphan{HeadJobIdentifier()}; // no manager yet: never stepped
        EXPECT_EQ(orphan.Manager(), nullptr);
    }

    JobManager manager{GenericIdentifier<JobManager>()};
    std::vector<int> steps;
    // The step callback receives the fixated object and the manager that is ticking.
    HeadJob job{HeadJobIdentifier(), [&](int object, JobManager* by) {
                    steps.push_back(object);
                    EXPECT_EQ(by, &manager);
                    return 1;
                }};
    EXPECT_EQ(job.Manager(), &manager);
    EXPECT_EQ(job.GetState(), GenericJob::kCreated);
    EXPECT_TRUE(HeadIsCalibrated());
    EXPECT_FLOAT_EQ(HeadEngineSettings().scale[0], 1.0f);
    EXPECT_FLOAT_EQ(HeadEngineSettings().scale[1], -1.0f);
    EXPECT_EQ(VisionDeviceHandle(), kSoftwareVisionHandle); // FixateBegin opened it

    job.Start();
    clock.Advance(500);
    manager.Tick();
    EXPECT_TRUE(steps.empty()); // not fixating
    // A tick that does not call the callback still records the step time.
    EXPECT_EQ(job.LastStepTime(), timeGetTime());

    HeadJobCommand fixate;
    fixate.code = FIXATE;
    fixate.camera = kHeadRightCamera;
    fixate.object = 1;
    // Fixating object 1 through this manager makes the following ticks call the callback with that
    // object.
    HeadExecuteCommand(fixate, &manager);
    clock.Advance(53);
    manager.Tick();
    manager.Tick();
    EXPECT_EQ(steps, (std::vector<int>{1, 1}));
    EXPECT_EQ(job.LastStepTime(), timeGetTime());

    job.Stop();
    manager.Tick();
    EXPECT_EQ(steps.size(), 2u);
    // The clock is uninstalled before the local simulated clock goes out of scope.
    InstallClock(nullptr);
}
