// The head zooms on tiltrax-service as it is: four heads of the versions 1.2, 1.a, 1.8 and 1.7, the
// zoom each version brings, the steps it sends, the head model it selects.

#include "head/HeadEngine.h"
#include "head/PTZCrossbar.h"
#include "head/TiltraxSvcSvrClient.h"
#include "head/Zoom.h"
#include "tests/head/HeadTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace corvanta::test;

TEST(ZoomHeadService, EachVersionBringsItsZoomAndSendsWholeSteps) {
    HeadService service({"--heads", "4", "--versions", "1.2,1.a,1.8,1.7", "--speed", "0"});
    CTiltraxSvcSvrClient client;
    ASSERT_TRUE(client.register_client("cam", false));
    CPTZCrossbar crossbar;
    crossbar.SetHeadClient(&client);
    const struct {
        int handle;
        const char* version;
        const char* zoomClass;
        std::vector<float> moves;
        std::vector<std::string> sent; // the zoom words after home
        float panScale;
    } cases[] = {
        {0, "1.2", nullptr, {}, {}, 1.56f},
        {1, "1.a", "CZoom35xOptical", {0.4f, 0.4f, 0.4f}, {"in", "stop_after_1_step"}, 1.21f},
        {2, "1.8", "CZoomKocom", {-2.5f}, {"out", "out"}, 1.21f},
        {3, "1.7", "CZoomLANC", {1.0f}, {"in"}, 1.21f},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(client.use_device(c.handle, false));
        crossbar.OnHeadVersion(c.handle, c.version, true);
        EXPECT_EQ(HeadEngineSettings().scale[0], c.panScale) << c.version;
        ASSERT_EQ(crossbar.GetZoomCount(), c.zoomClass ? 1 : 0) << c.version;
        if (!c.zoomClass)
            continue;
        CZoom* zoom = crossbar.GetZoomAt(0);
        service.Idle();
        const std::size_t before = service.Log().size();
        EXPECT_EQ(zoom->GetClassName(), c.zoomClass);
        for (float move : c.moves)
            EXPECT_EQ(zoom->ZoomSteps(move), 0);
        service.Idle();
        // The log's lines may follow the answers a moment later.
        std::vector<std::string> words;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        do {
            words.clear();
            // The client's head may change with the service's announcements: any device channel.
            const auto log = service.Log();
            for (std::size_t i = before; i < log.size(); ++i)
                if (log[i].command == "zoom" && log[i].param != "home")
                    words.push_back(log[i].param);
        } while (words.size() < c.sent.size() && std::chrono::steady_clock::now() < until);
        EXPECT_EQ(words, c.sent) << c.version;
    }
    // Detached: no head zoom, the Torqon model.
    crossbar.OnHeadVersion(-1, "", false);
    EXPECT_EQ(crossbar.GetZoomCount(), 0);
    EXPECT_EQ(HeadEngineSettings().scale[0], 1.21f);
    HeadEngineInit("Tiltrax");
}
