/*
 * Embeds a window of another process into a host widget and checks the X window tree through
 * xwininfo output. The x11peer helper prints "native <id>" and answers each empty line it is sent
 * with "alive WxH". One test follows the window through Fit and through deleting the host without
 * Release, after which it must be a top-level again with the peer still alive. The other releases
 * before the host is destroyed. Both assert the xcb platform instead of skipping, so a run on
 * another platform fails.
 */
#include "platform/EmbeddedWindow.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTest>
#include <QWidget>

#include <cstdio>
#include <string>

using corvanta::test::ChildProcess;
using corvanta::test::HelperPath;
using corvanta::test::RunProgram;

namespace {

bool OnX11() {
    return QGuiApplication::platformName() == "xcb";
}

// Lowercase hex with a 0x prefix, the text that is searched for in xwininfo output.
std::string Hex(std::uint32_t id) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%x", id);
    return buf;
}

std::string XWinInfo(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"/usr/bin/xwininfo"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv).out;
}

// The parent line of xwininfo about a window: "0x... (the root window)" when it is a top-level; empty
// when the window does not exist.
std::string ParentOf(std::uint32_t window) {
    std::string info = XWinInfo({"-tree", "-id", Hex(window)});
    auto at = info.find("Parent window id: ");
    // 18 is the length of "Parent window id: ", so the result runs from after the label to the end
    // of that line; with no label the result is "".
    return at == std::string::npos ? "" : info.substr(at + 18, info.find('\n', at) - at - 18);
}

bool IsInside(std::uint32_t window, std::uint32_t ancestor) {
    // Searches the whole tree listing of the ancestor, so a window at any depth below it counts,
    // not only a direct child.
    return XWinInfo({"-tree", "-id", Hex(ancestor)}).find(Hex(window)) != std::string::npos;
}

// The peer's own view of its window's size.
std::string PeerSize(ChildProcess& peer) {
    peer.WriteLine("");
    auto line = peer.ReadLine();
    // "(none)" when the peer's output has ended, so the exact-string waits fail instead of reading
    // an empty optional.
    return line ? *line : "(none)";
}

} // namespace

TEST(EmbeddedWindow, AnotherProcessWindowLivesInsideTheHostAndOutlivesIt) {
    ASSERT_TRUE(OnX11()) << "runs under an X server (xvfb-run)";
    ASSERT_TRUE(platform::EmbeddingAvailable());
    ChildProcess peer;
    ASSERT_TRUE(peer.Start({HelperPath("x11peer")}));
    auto line = peer.ReadLine();
    ASSERT_TRUE(line && line->rfind("native ", 0) == 0);
    // substr(7) skips "native ", and stoul parses the rest as decimal.
    std::uint32_t foreign = static_cast<std::uint32_t>(std::stoul(line->substr(7)));
    ASSERT_NE(foreign, 0u);

    QWidget top;
    top.resize(640, 480);
    auto* host = new QWidget(&top);
    host->setGeometry(20, 20, 500, 400);
    top.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
    // The host is a child widget, so containment is checked against the top-level window's tree.
    std::uint32_t topId = platform::NativeWindowId(&top);

    platform::CEmbeddedWindow embedded;
    ASSERT_TRUE(embedded.Embed(host, foreign, QRect(10, 10, 320, 240))) << embedded.ErrorText();
    EXPECT_TRUE(embedded.IsEmbedded());
    EXPECT_EQ(embedded.Foreign(), foreign);
    EXPECT_TRUE(IsInside(foreign, topId));
    EXPECT_FALSE(ParentOf(foreign).empty());
    // A non-empty parent line proves the window exists; the absence of the root marker proves it
    // was reparented.
    EXPECT_EQ(ParentOf(foreign).find("(the root window)"), std::string::npos);
    // The peer learns of its new size asynchronously, so this polls for up to 10 s until it
    // reports the 320x240 given to Embed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return PeerSize(peer) == "alive 320x240"; }, 10000));

    embedded.Fit(QRect(0, 0, 200, 100));
    EXPECT_TRUE(QTest::qWaitFor([&] { return PeerSize(peer) == "alive 200x100"; }, 10000));

    // The host goes without a word to the embedding: the window goes back to the root window.
    delete host;
    // Nothing is called on embedded between deleting the host and this check, so the object must
    // notice the host's destruction by itself.
    EXPECT_FALSE(embedded.IsEmbedded());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !IsInside(foreign, topId); }, 10000));
    EXPECT_NE(ParentOf(foreign).find("(the root window)"), std::string::npos) << ParentOf(foreign);
    EXPECT_TRUE(QTest::qWaitFor([&] { return PeerSize(peer).rfind("alive ", 0) == 0; }, 10000));

    // Embedding a window that does not exist fails.
    QWidget other;
    other.show();
    // The same object is reused after losing its host; an id with no window behind it must fail
    // with "no such window".
    EXPECT_FALSE(embedded.Embed(&other, 0x7ffffff, QRect(0, 0, 10, 10)));
    EXPECT_EQ(embedded.ErrorText(), "no such window");
}

TEST(EmbeddedWindow, ReleaseHandsTheWindowBackBeforeTheHostGoes) {
    ASSERT_TRUE(OnX11()) << "runs under an X server (xvfb-run)";
    ChildProcess peer;
    ASSERT_TRUE(peer.Start({HelperPath("x11peer")}));
    auto line = peer.ReadLine();
    ASSERT_TRUE(line && line->rfind("native ", 0) == 0);
    std::uint32_t foreign = static_cast<std::uint32_t>(std::stoul(line->substr(7)));
    {
        QWidget host;
        host.resize(400, 300);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        platform::CEmbeddedWindow embedded;
        ASSERT_TRUE(embedded.Embed(&host, foreign, QRect(0, 0, 300, 200)));
        embedded.Release();
        EXPECT_FALSE(embedded.IsEmbedded());
        // Checked without waiting: Release has already put the window back under the root.
        EXPECT_NE(ParentOf(foreign).find("(the root window)"), std::string::npos);
    }
    // Destroying the released object and the host does not move the window again.
    EXPECT_NE(ParentOf(foreign).find("(the root window)"), std::string::npos);
    EXPECT_TRUE(QTest::qWaitFor([&] { return PeerSize(peer).rfind("alive ", 0) == 0; }, 10000));
}
