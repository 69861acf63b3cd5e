// Embedding under a window manager (openbox): the manager has framed the other program's window,
// lets go of it for the host, and takes it as a top-level again once it is released.
#include "platform/EmbeddedWindow.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include <cstdio>
#include <string>

using corvanta::test::ChildProcess;
using corvanta::test::HelperPath;
using corvanta::test::RunProgram;

namespace {

std::string Hex(std::uint32_t id) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%x", id);
    return buf;
}

std::string Info(std::uint32_t window) {
    return RunProgram({"/usr/bin/xwininfo", "-tree", "-id", Hex(window)}).out +
           RunProgram({"/usr/bin/xwininfo", "-id", Hex(window)}).out;
}

bool Viewable(std::uint32_t window) {
    return Info(window).find("Map State: IsViewable") != std::string::npos;
}

// The manager holds the window as a normal top-level.
bool Managed(std::uint32_t window) {
    return RunProgram({"/usr/bin/xprop", "-id", Hex(window), "WM_STATE"}).out.find("Normal") !=
           std::string::npos;
}

} // namespace

TEST(EmbeddedWindowUnderManager, TheFramedWindowIsShownInsideAndManagedAgainAfterRelease) {
    ChildProcess peer;
    ASSERT_TRUE(peer.Start({HelperPath("x11peer")}));
    auto line = peer.ReadLine();
    ASSERT_TRUE(line && line->rfind("native ", 0) == 0);
    const auto foreign = static_cast<std::uint32_t>(std::stoul(line->substr(7)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Managed(foreign) && Viewable(foreign); }, 20000));

    QWidget host;
    host.resize(400, 300);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    const std::uint32_t holderParent = platform::NativeWindowId(&host);
    platform::CEmbeddedWindow embedded;
    ASSERT_TRUE(embedded.Embed(&host, foreign, QRect(10, 10, 300, 200))) << embedded.ErrorText();
    ASSERT_TRUE(QTest::qWaitFor([&] { return embedded.IsEmbedded(); }, 10000));
    // Inside the host's holder, shown, and no longer the manager's.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Viewable(foreign); }, 10000)) << Info(foreign);
    EXPECT_TRUE(RunProgram({"/usr/bin/xwininfo", "-tree", "-id", Hex(holderParent)}).out.find(Hex(foreign)) !=
                std::string::npos);
    EXPECT_FALSE(Managed(foreign));
    // And it stays so once the manager had its say.
    QTest::qWait(500);
    EXPECT_TRUE(Viewable(foreign)) << Info(foreign);
    EXPECT_TRUE(embedded.IsEmbedded());

    embedded.Release();
    EXPECT_FALSE(embedded.IsEmbedded());
    EXPECT_TRUE(QTest::qWaitFor([&] { return Managed(foreign) && Viewable(foreign); }, 10000))
        << Info(foreign);
    peer.WriteLine("");
    EXPECT_EQ(peer.ReadLine().value_or("(none)").rfind("alive ", 0), 0u);
}
