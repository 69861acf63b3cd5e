// The report's workers end before their objects go: the update check and the upload, each ended
// while its thread is in the middle of its request.
#include "reporter/CheckThread.h"
#include "reporter/UploadThread.h"
#include "tests/reporter/ReporterTestSupport.h"
#include "tests/support/HeldClock.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace corvanta::test;

// A destructor that comes while its thread is at work waits for the thread, however long the work
// takes (here far beyond the bound of the thread's stop), instead of abandoning it.
TEST(ReportThreads, AWorkerIsWaitedForWhenItsObjectGoes) {
    MakerWeb web;
    ASSERT_TRUE(web.Started());
    web.Script({{MakerWeb::kCheckPath, QJsonArray{MakerWeb::Mode("stall")}},
                {MakerWeb::kReportPath, QJsonArray{MakerWeb::Mode("stall")}}});
    MakerSite site;
    site.url = web.HttpUrl();
    struct Case {
        const char* name;
        std::function<std::unique_ptr<ThreadATL::CThread>()> make;
    } cases[] = {
        {"update check",
         [&] {
             auto check = std::make_unique<CCheckThread>();
             check->SetJob(0, "/nonexistent/failing-app", site);
             return std::unique_ptr<ThreadATL::CThread>(std::move(check));
         }},
        {"upload",
         [&] {
             auto upload = std::make_unique<CUploadThread>();
             CUploadThread::Job job;
             job.sendSystemInfo = false;
             job.site = site;
             upload->SetJob(std::move(job));
             return std::unique_ptr<ThreadATL::CThread>(std::move(upload));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeldClockScope time;
        auto thread = c.make();
        // Held when its request has been set up (the request's clock).
        time.clock.HoldAnyOtherThread();
        thread->Start();
        ASSERT_TRUE(time.clock.AdvanceUntilHeld(100));
        EXPECT_TRUE(time.clock.EndWaitsForTheHeldThread([&] { thread.reset(); }));
    }
}
