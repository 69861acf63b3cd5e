// A running lumivue on the synthetic camera serves its pictures over HTTP: live image replies and
// their files while many viewers poll, the applet's frame, and archived frames for administrators.
#include "camera/TransparentWnd.h"
#include "common/Helpers.h"
#include "recording/ImageArchive.h"
#include "remote/AccountStore.h"
#include "tests/camera/CameraTestSupport.h"
#include "tests/fixtures/cs/CommandClient.h"
#include "tests/head/HeadTestSupport.h"
#include "tests/webserver/WebServerTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>

#include <atomic>
#include <csignal>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <regex>
#include <thread>

using namespace corvanta::test;

namespace {

struct Got {
    std::string status;
    std::string body;
};

Got Get(int port, const std::string& path) {
    webtest::RawClient client(port);
    std::string raw;
    if (!client.Connected() || !client.Send("GET " + path + " HTTP/1.0\r\n\r\n") || !client.ReadAll(raw))
        return {};
    const std::size_t end = raw.find("\r\n\r\n");
    if (end == std::string::npos)
        return {raw, ""};
    return {raw.substr(0, raw.find("\r\n")), raw.substr(end + 4)};
}

// Get on a thread of its own while this thread's event loop runs: the parent window the camera
// sends its records to lives on this thread, and the camera answers no request while it waits.
Got GetServing(int port, const std::string& path) {
    std::future<Got> result = std::async(std::launch::async, [port, path] { return Get(port, path); });
    while (result.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        QCoreApplication::processEvents();
    return result.get();
}

bool Decodes(const std::string& bytes, QSize size) {
    QImage image;
    return image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()),
                              "JPEG") &&
           image.size() == size;
}

std::string ImageName(const std::string& script) {
    std::smatch m;
    return std::regex_search(script, m, std::regex("'/temp/([^']*)\\.jpg\\?count=")) ? m[1].str() : "";
}

} // namespace

TEST(LiveImagesE2E, ViewersGetWholePicturesAndAdminsArchivedFrames) {
    HeadService head;
    CellWindow parent;
    const int port = FreePorts(2);
    const std::string web = DataRoot() + "/web", still = DataRoot() + "/still";
    std::filesystem::create_directories(web);
    PrepareCamera("cam1", port);
    StoreString(CameraKey("cam1") + "\\HttpSvr", "Home", web);
    StoreDword(CameraKey("cam1") + "\\HttpSvr", "AllowGuests", 1);
    StoreDword(CameraKey("cam1") + "\\VideoDriver", "ResolutionX", 640);
    StoreDword(CameraKey("cam1") + "\\VideoDriver", "ResolutionY", 480);
    StoreString(CameraKey("cam1") + "\\Capture\\Stillness", "Directory", still);
    // An archived hour: a small frame and one of 300 KB, past the old fixed frame buffer.
    std::filesystem::create_directories(still);
    std::vector<BYTE> large(300 * 1024, 0x33);
    const BYTE jfif[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46};
    std::copy(std::begin(jfif), std::end(jfif), large.begin());
    const std::vector<BYTE> small(large.begin(), large.begin() + 100);
    {
        CImageArchive writer;
        writer.SetRoot(still);
        ASSERT_TRUE(writer.PrepareFolder("20060314_09"));
        ASSERT_EQ(writer.AddFrame(4, small.data(), 100), 0);
        ASSERT_EQ(writer.AddFrame(4, large.data(), static_cast<std::int64_t>(large.size())), 1);
        writer.CloseIndex();
        writer.CloseData();
    }
    ASSERT_EQ(CreateAccountStore(), 1);
    ASSERT_EQ(AddAccount("root", "pw", "q", "a", "tune"), 0);

    const std::string boxes = DataRoot() + "/boxes.log";
    setenv("CORVANTA_MESSAGEBOX_LOG", boxes.c_str(), 1);
    ChildProcess camera;
    ASSERT_TRUE(camera.Start({HelperPath("lumivue"), "ph=" + std::to_string(parent.Id()), "ini=cam1.ini"}));
    // The camera's console lines are read as they come: a full pipe would stall its UI thread (every
    // failed grab writes one, and the first requests may come before the first frame).
    // The last lines are kept to show what the camera was doing when a request goes unanswered.
    std::atomic<bool> stop{false};
    std::mutex linesLock;
    std::deque<std::string> lines;
    std::thread drain([&] {
        while (!stop) {
            std::optional<std::string> line = camera.ReadLine(std::chrono::milliseconds(200));
            if (!line) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            const std::lock_guard<std::mutex> hold(linesLock);
            lines.push_back(*line);
            if (lines.size() > 40)
                lines.pop_front();
        }
    });
    const auto lastLines = [&] {
        const std::lock_guard<std::mutex> hold(linesLock);
        std::string text;
        for (const std::string& line : lines)
            text += line + "\n";
        return text;
    };
    struct Join {
        std::atomic<bool>& stop;
        std::thread& thread;
        ~Join() {
            stop = true;
            thread.join();
        }
    } join{stop, drain};
    // Its servers listen once it sends its port to its cell. Probing the ports before would fill the
    // listen queue of a camera busy starting, and a probe's connect would then stall this thread,
    // which the camera waits on for its records.
    ASSERT_TRUE(WaitFor([&] { return !parent.Of(CTransparentWnd::kPanelPort).empty(); }, 60000))
        << lastLines();
    ASSERT_TRUE(Accepts(port) && Accepts(port + 1)) << lastLines();
    const cstest::CCsClient client(port + 1);
    ASSERT_EQ(client.cs("LN", "127.0.0.1", "guest", "", "guest").rfind("&userID=guest00&", 0), 0u);

    // The first reply names the first file; the picture is there, whole.
    Got reply;
    ASSERT_TRUE(WaitFor(
        [&] {
            reply = GetServing(port, "/x.skeyraimage?UserID=guest00");
            return !ImageName(reply.body).empty();
        },
        30000))
        << reply.status << "|" << reply.body << "\ncamera:\n"
        << lastLines();
    EXPECT_NE(reply.body.find("'/temp/cam1test.jpeg.jpg?count=1','640:480','','0') ;"), std::string::npos)
        << reply.body;
    EXPECT_TRUE(Decodes(GetServing(port, "/temp/cam1test.jpeg.jpg").body, QSize(640, 480)));
    reply = GetServing(port, "/x.skeyraimage?UserID=guest00");
    EXPECT_EQ(ImageName(reply.body), "cam1test.jpeh") << reply.status << "|" << reply.body;
    EXPECT_NE(GetServing(port, "/x.skeyraimage?UserID=nobody").body.find("'ILLEGAL'"), std::string::npos);

    // A slow reader of one file gets it whole while newer pictures replace it.
    {
        webtest::RawClient slow(port, 1024);
        ASSERT_TRUE(slow.Send("GET /temp/cam1test.jpeh.jpg HTTP/1.0\r\n\r\n"));
        std::string raw = slow.Read(1024);
        for (int i = 0; i < 4; ++i) {
            GetServing(port, "/x.skeyraimage?UserID=guest00");
            raw += slow.Read(1024);
        }
        std::string rest;
        EXPECT_TRUE(slow.ReadAll(rest));
        raw += rest;
        EXPECT_TRUE(Decodes(raw.substr(raw.find("\r\n\r\n") + 4), QSize(640, 480)));
    }

    // Many viewers polling at once: every named file is there and decodes.
    std::atomic<int> fetched{0}, bad{0};
    std::vector<std::thread> pollers;
    for (int i = 0; i < 16; ++i)
        pollers.emplace_back([&] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (std::chrono::steady_clock::now() < until) {
                const std::string name = ImageName(Get(port, "/x.skeyraimage?UserID=guest00").body);
                const Got file = Get(port, "/temp/" + name + ".jpg");
                if (name.empty() || file.status != "HTTP/1.1 200 OK" || !Decodes(file.body, QSize(640, 480)))
                    ++bad;
                ++fetched;
            }
        });
    std::future<void> joined = std::async(std::launch::async, [&pollers] {
        for (std::thread& poller : pollers)
            poller.join();
    });
    while (joined.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        QCoreApplication::processEvents();
    EXPECT_GT(fetched.load(), 0);
    EXPECT_EQ(bad.load(), 0);

    // The applet's frame for a viewer; only the head for anyone else.
    EXPECT_TRUE(
        Decodes(GetServing(port, "/image/video/skeyravideo/appletvideo.jpg?userID=guest00&ver=3.0").body,
                QSize(640, 480)));
    const Got refused = GetServing(port, "/image/video/skeyravideo/appletvideo.jpg?userID=nobody&ver=3.0");
    EXPECT_EQ(refused.status, "HTTP/1.1 200 OK");
    EXPECT_EQ(refused.body, "");
    // A browser shows the applet's frame.
    {
        std::ofstream(web + "/applet.html")
            << "<html><body><img src='/image/video/skeyravideo/appletvideo.jpg?userID=guest00&ver=3.0' "
               "onload=\"document.body.setAttribute('data-shown', naturalWidth + 'x' + naturalHeight)\">"
               "</body></html>\n";
        std::vector<std::string> browser = HeadlessBrowserArguments("http://127.0.0.1:" + std::to_string(port) +
                                                                    "/applet.html");
        browser.insert(browser.begin(), "/usr/bin/chromium");
        std::future<RunResult> run = std::async(
            std::launch::async, [&browser] { return RunProgram(browser, std::chrono::seconds(90)); });
        while (run.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
            QCoreApplication::processEvents();
        const RunResult shown = run.get();
        EXPECT_EQ(shown.status, 0);
        EXPECT_NE(shown.out.find("data-shown=\"640x480\""), std::string::npos) << shown.out;
    }

    // Archived frames: an administrator's session, by its id; guests and strangers are refused.
    std::smatch m;
    const std::string nonce = client.cs("GV");
    ASSERT_TRUE(std::regex_search(nonce, m, std::regex("lumivue_md5var=([0-9]+)")));
    const std::string digest = Md5HexDigest(Md5HexDigest("root:pw") + ":" + Md5HexDigest("pw=" + m[1].str()));
    const std::string login = client.cs("LN", "127.0.0.1", "root", digest, "admin");
    ASSERT_TRUE(std::regex_search(login, m, std::regex("&session=([0-9]+)&"))) << login;
    const std::string session = m[1].str();
    const Got frame = GetServing(port, "/surveillance/20060314_09/000001.jpg?userID=root&session=" + session);
    EXPECT_EQ(frame.body, std::string(large.begin(), large.end()));
    EXPECT_EQ(GetServing(port, "/surveillance/20060314_09/0.jpg?userID=root&session=" + session).body,
              std::string(small.begin(), small.end()));
    EXPECT_EQ(GetServing(port, "/surveillance/20060314_09/000001.jpg?userID=root").status, "HTTP/1.1 200 OK");
    EXPECT_EQ(GetServing(port, "/surveillance/20060314_09/000001.jpg?userID=guest00").status,
              "HTTP/1.1 403 Forbidden");
    EXPECT_EQ(GetServing(port, "/surveillance/20060314_09/000001.jpg?userID=x&session=" + session).status,
              "HTTP/1.1 403 Forbidden");
    // The console, on a connection of the camera's own user.
    EXPECT_EQ(GetServing(port, "/surveillance/20060314_09/0.jpg?userID=console").body,
              std::string(small.begin(), small.end()));

    camera.Kill(SIGTERM);
    std::optional<int> end;
    EXPECT_TRUE(WaitFor(
        [&] {
            end = camera.Wait(std::chrono::milliseconds(0));
            return end.has_value();
        },
        60000));
    EXPECT_EQ(end, 0);
}
