// The head codes of the command socket and the head requests of the HTTP server against the whole
// camera: tiltrax-service with one head of version 1.2 (Tiltrax scales) that moves at once, and
// lumivue on the synthetic camera at 320 x 240 under camera-host.
#include "tests/e2e/CameraHostSupport.h"
#include "tests/fixtures/cs/CommandClient.h"
#include "tests/head/HeadTestSupport.h"
#include "tests/webserver/WebServerTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace corvanta::test;

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST(HeadCommandsE2E, CommandSocketAndHttpHeadRequestsMoveTheHead) {
    HeadService service({"--heads", "1", "--versions", "1.2", "--speed", "0"});
    StoreDword(CameraKey("cam1") + "\\VideoDriver", "ResolutionX", 320);
    StoreDword(CameraKey("cam1") + "\\VideoDriver", "ResolutionY", 240);
    StoreDword(CameraKey("cam1") + "\\Tracking", "TrackingMode", 0);
    StoreDword(CameraKey("cam1") + "\\HttpSvr", "AllowGuests", 1);
    StoreDword(CameraKey("cam1") + "\\HttpSvr", "AllowMove", 0);
    setenv("CORVANTA_MESSAGEBOX_LOG", (DataRoot() + "/boxes.log").c_str(), 1);
    Host host("cam1");
    ASSERT_TRUE(host.WaitLine([](const std::string& line) { return line.rfind("record code 0 ", 0) == 0; }));
    const int httpPort = static_cast<int>(ReadDword(CameraKey("cam1") + "\\HttpSvr", "Port"));
    const int csPort = static_cast<int>(ReadDword(CameraKey("cam1") + "\\PHPSocket", "Port"));
    ASSERT_TRUE(WaitFor([&] { return Accepts(csPort) && Accepts(httpPort); }, 60000));
    const cstest::CCsClient client(csPort);

    // The head's report gives the Tiltrax scales: the default limits in whole degrees.
    std::string limits;
    EXPECT_TRUE(WaitFor(
        [&] {
            limits = client.cs("GT", "console", "127.0.0.1");
            return limits == "Succ=TRUE&HMin=-51&HMax=51&VMax=25&VMin=-25\n";
        },
        30000))
        << limits;
    EXPECT_EQ(client.cs("LN", "127.0.0.1", "guest", "", "guest").rfind("&userID=guest00&", 0), 0u);

    // A click move with a picture: 10 and -5 degrees are 71 and -31 pixels.
    const std::string temp = DataRoot() + "/HTTPRoot/temp/";
    std::filesystem::create_directories(temp);
    std::ofstream(temp + "127.0.0.1n0.jpg") << "old";
    const std::string moved = client.cs("MH", "r", "10", "-5", "console", "127.0.0.1", "n1", "n0", "move");
    // The position read back: whole degrees (9, -4) in head units (14, 8), in pixels (64, -23),
    // in degrees truncated (8.95, -3.7).
    EXPECT_EQ(moved, "Succ=TRUE&mvResult=&NewX=8&NewY=-3&Size=Small\n");
    service.Idle();
    EXPECT_EQ(service.Last("move_by").param, "9.931125,-4.985833");
    const std::string picture = ReadFile(temp + "127.0.0.1n1.jpg");
    ASSERT_GE(picture.size(), 4u);
    EXPECT_EQ(picture.substr(0, 2), "\xFF\xD8");
    EXPECT_FALSE(std::filesystem::exists(temp + "127.0.0.1n0.jpg"));
    // A guest may not move: the picture says so; a name that leaves the folder is refused.
    EXPECT_EQ(client.cs("MH", "r", "0", "0", "guest00", "127.0.0.1", "g1", "g0", "move"),
              "Succ=TRUE&mvResult=&NewX=8&NewY=-3&Size=Small\n");
    EXPECT_EQ(ReadFile(temp + "127.0.0.1g1.jpg"),
              ReadFile(DataRoot() + "/HTTPRoot/Remote/Images/errmsg3.jpg"));
    EXPECT_EQ(client.cs("MH", "r", "0", "0", "console", "127.0.0.1", "/../x", "g0", "move"),
              "Succ=ILLEGAL\n");

    // Head parameters and tracking.
    EXPECT_EQ(client.cs("SH", "console", "127.0.0.1", "12.7", "-5"), "Succ=TRUE\n");
    EXPECT_EQ(client.cs("GH", "guest00", "127.0.0.1"),
              "Succ=TRUE&XPos=12&YPos=-5&XMin=-51&XMax=51&YMin=-25&YMax=25\n");
    EXPECT_EQ(client.cs("SF", "console", "127.0.0.1", "nan", "30"), "Succ=FALSE\n");
    EXPECT_EQ(client.cs("GJ", "console", "127.0.0.1"), "Succ=TRUE&ZoomPos=  100\n");
    EXPECT_EQ(client.cs("SL", "console", "127.0.0.1", " ON "), "Succ=TRUE\n");
    service.Idle();
    EXPECT_EQ(service.Last("led on").command, "led on");
    EXPECT_EQ(client.cs("TR", "console", "127.0.0.1"), "Succ=TRUE\n");
    EXPECT_EQ(client.cs("St", "console", "127.0.0.1", "30", "color"), "Succ=TRUE\n");
    EXPECT_EQ(client.cs("Gt", "console", "127.0.0.1"), "Succ=TRUE&Timeout=30&Tracking=color\n");
    EXPECT_EQ(client.cs("TR", "console", "127.0.0.1"), "Succ=TRUE\n");

    // The HTTP control request of the guest's session: guests may not move the head.
    const auto reply = webtest::Curl(
        {QString("http://127.0.0.1:%1/a.skeyracontrol?UserID=guest00&XPos=10&YPos=-5").arg(httpPort)});
    EXPECT_EQ(reply.exitCode, 0);
    EXPECT_NE(reply.out.toStdString().find("CANNOTMOVE"), std::string::npos) << reply.out.toStdString();
    const auto list = webtest::Curl(
        {QString("http://127.0.0.1:%1/image/video/skeyravideo/viewpoints.lst?userID=guest00").arg(httpPort)});
    EXPECT_EQ(list.out.toStdString().rfind("SUCC=TRUE&", 0), 0u) << list.out.toStdString();

    // The console's control request moves the head; the same sent for a page of another site, or
    // under a foreign host name (DNS rebinding), is an ordinary request: refused, no move. The
    // refused ones ask for 40 degrees, which nothing else here moves by.
    const QString control = QString("http://127.0.0.1:%1/a.skeyracontrol?UserID=console").arg(httpPort);
    auto moves = [&](double atLeast) {
        service.Idle();
        std::size_t n = 0;
        for (const LoggedRequest& r : service.Log())
            if ((r.command == "move_to" || r.command == "move_by") &&
                std::fabs(std::atof(r.param.c_str())) >= atLeast)
                ++n;
        return n;
    };
    const std::size_t before = moves(0);
    const auto console = webtest::Curl({control + "&XPos=0&YPos=0"});
    EXPECT_NE(console.out.toStdString().find("ResponseMoveRequest('TRUE'"), std::string::npos)
        << console.out.toStdString();
    EXPECT_GT(moves(0), before);
    const std::size_t large = moves(30);
    for (const QString& header :
         {QString("Origin: http://evil.example"), QString("Sec-Fetch-Site: cross-site"),
          QString("Host: evil.example:%1").arg(httpPort)}) {
        const auto refused = webtest::Curl({"-H", header, control + "&XPos=40&YPos=0"});
        EXPECT_EQ(refused.exitCode, 0);
        EXPECT_NE(refused.out.toStdString().find("ResponseMoveRequest('ILLEGAL'"), std::string::npos)
            << header.toStdString() << " " << refused.out.toStdString();
    }
    EXPECT_EQ(moves(30), large);
    // A browser's POST to the command socket: closed, nothing answered, nothing done.
    const std::string head = "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\n\r\n";
    EXPECT_EQ(cstest::Send(csPort, head + cstest::Request("MH", {"r", "40", "0", "console", "127.0.0.1", "p1",
                                                                 "p0", "move"}))
                  .reply,
              "");
    EXPECT_EQ(cstest::Send(csPort, head + cstest::Request("GV", {})).reply, "");
    EXPECT_EQ(moves(30), large);
    EXPECT_EQ(client.cs("GV").rfind("Succ=TRUE&lumivue_md5var=", 0), 0u);

    host.Ctl({"send", "8"});
    EXPECT_TRUE(host.WaitLine("lumivue ended with code 0", std::chrono::seconds(30)));
}
