// Under an X server: the crossbar pages shown for another program's window, itself embedded in a
// host window, belong to the host's top-level window and stand 30, 30 from the owner's corner; for
// a window id that is gone they belong to no window.
#include "platform/EmbeddedWindow.h"
#include "platform/Messages.h"
#include "tests/outside/capturio/CapturioTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTest>
#include <QWidget>

#include <cstdio>
#include <sstream>
#include <string>

using corvanta::test::ChildProcess;
using corvanta::test::HelperPath;
using corvanta::test::RunProgram;

namespace {

// Bound in milliseconds for each wait on the X server or on inputra.
constexpr int kBoundMs = 20000;

// Lower-case hex with "0x", the way xwininfo and xprop print window ids.
std::string Hex(std::uint32_t id) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%x", id);
    return buf;
}

// The X window whose name is exactly title, as xwininfo lists it; "" when there is none.
std::string WindowNamed(const std::string& title) {
    std::istringstream tree(RunProgram({"/usr/bin/xwininfo", "-root", "-tree"}).out);
    const std::string quoted = " \"" + title + "\":";
    for (std::string line; std::getline(tree, line);) {
        auto at = line.find(quoted);
        if (at == std::string::npos)
            continue;
        std::istringstream words(line);
        std::string id;
        words >> id;
        return id;
    }
    return "";
}

bool IsViewable(const std::string& window) {
    return RunProgram({"/usr/bin/xwininfo", "-id", window}).out.find("Map State: IsViewable") !=
           std::string::npos;
}

// The whole xprop output is returned and compared as text.
std::string TransientFor(const std::string& window) {
    return RunProgram({"/usr/bin/xprop", "-id", window, "WM_TRANSIENT_FOR"}).out;
}

// "x,y" of the window's upper-left corner on the screen.
std::string Corner(const std::string& window, int dx = 0, int dy = 0) {
    std::istringstream info(RunProgram({"/usr/bin/xwininfo", "-id", window}).out);
    int x = 0, y = 0;
    for (std::string line; std::getline(info, line);) {
        if (line.find("Absolute upper-left X:") != std::string::npos)
            x = std::stoi(line.substr(line.find(':') + 1));
        if (line.find("Absolute upper-left Y:") != std::string::npos)
            y = std::stoi(line.substr(line.find(':') + 1));
    }
    return std::to_string(x + dx) + "," + std::to_string(y + dy);
}

struct Peer {
    ChildProcess process;
    HWND window = 0;
    std::uint32_t native = 0;
};

// The helper's first line gives its window as an HWND and its native X id; a native id of 0 counts
// as failure.
bool StartPeer(Peer& peer) {
    if (!peer.process.Start({HelperPath("crossbar_video_window")}))
        return false;
    auto line = peer.process.ReadLine();
    unsigned native = 0;
    return line && std::sscanf(line->c_str(), "window %d native %u", &peer.window, &native) == 2 &&
           (peer.native = native) != 0;
}

} // namespace

TEST(InputraOwner, TheDialogBelongsToTheTopLevelWindowHoldingTheOwner) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "runs under an X server (xvfb-run)";
    capturio::test::UseFakeCards("card Hauppauge WinTV Capture\npath fake:bt&1\ninput camera Composite\n"
                                 "input camera S-Video\ninput tuner Television\n");
    const std::string title = "Hauppauge WinTV Capture - Video Crossbar";

    Peer video;
    ASSERT_TRUE(StartPeer(video));
    // The owner's window sits in cell, which sits in top, so top is the top-level window the
    // dialog must belong to.
    QWidget top;
    top.resize(640, 480);
    top.move(100, 80);
    auto* cell = new QWidget(&top);
    cell->setGeometry(40, 50, 400, 300);
    top.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
    platform::CEmbeddedWindow embedded;
    ASSERT_TRUE(embedded.Embed(cell, video.native, QRect(10, 10, 320, 240))) << embedded.ErrorText();

    Peer gone;
    ASSERT_TRUE(StartPeer(gone));
    // After the kill, the wait until IsWindow is false makes sure the id no longer names a window.
    gone.process.Kill();
    gone.process.Wait();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !platform::IsWindow(gone.window); }, kBoundMs));

    struct Case {
        const char* what;
        HWND owner;
        std::string transientFor;
    };
    const Case cases[] = {
        {"an embedded window of another program", video.window,
         "WM_TRANSIENT_FOR(WINDOW): window id # " + Hex(platform::NativeWindowId(&top)) + "\n"},
        {"a window that is gone", gone.window, "WM_TRANSIENT_FOR:  not found.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChildProcess inputra;
        ASSERT_TRUE(inputra.Start(
            {HelperPath("inputra"), "devicepath=fake:bt%1", "hwnd=" + std::to_string(c.owner)}));
        std::string dialog;
        // Named as soon as it is made; shown, with its owner set, a moment later.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !(dialog = WindowNamed(title)).empty(); }, kBoundMs));
        // When no dialog was found, the checks that need its id are skipped.
        EXPECT_TRUE(dialog.empty() || QTest::qWaitFor([&] { return IsViewable(dialog); }, kBoundMs));
        if (!dialog.empty()) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return TransientFor(dialog) == c.transientFor; }, kBoundMs))
                << TransientFor(dialog);
            if (c.owner == video.window) {
                EXPECT_TRUE(QTest::qWaitFor(
                    [&] { return Corner(dialog) == Corner(Hex(video.native), 30, 30); }, kBoundMs))
                    << Corner(dialog) << " for the owner at " << Corner(Hex(video.native));
            }
        }
        // The dialog waits for a button, so inputra is killed, and it must have printed nothing by
        // then.
        inputra.Kill();
        EXPECT_EQ(inputra.ReadAll(), "");
        inputra.Wait();
    }
}
