/*
 * Checks CMessageRecorder, which takes PostMessage calls to listed window ids (or to every window
 * when it is given no list) and holds them for Take instead of delivering them. When two recorders
 * match a post, the newer one takes it, and its SetAccept setting becomes PostMessage's return
 * value. Posts to windows it does not list fall to the recorder for every window, including posts
 * to a real window, which is reached only once both recorders are gone.
 */
#include "platform/MessageRecorder.h"
#include "platform/MessageWindow.h"
#include "platform/Messages.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <future>
#include <vector>

using platform::PostRecord;

TEST(MessageRecorder, TakesThePostsToItsWindowsAndLetsTheOthersThrough) {
    std::vector<PostRecord> delivered;
    platform::CMessageWindow window;
    ASSERT_TRUE(window.Attach(nullptr, [&](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        delivered.push_back({0, message, wParam, lParam});
        return 0;
    }));
    {
        platform::CMessageRecorder all;
        platform::CMessageRecorder some({4711, 4712});
        struct Case {
            HWND window;
            BOOL accept;
            BOOL answer;
            bool bySome; // recorded by the newer recorder, else by the one for every window
        };
        // In the refused case the post is neither recorded by either recorder nor passed on, and
        // PostMessage returns FALSE.
        const Case cases[] = {
            {4711, TRUE, TRUE, true},   {4712, TRUE, TRUE, true},         {4713, TRUE, TRUE, false},
            {4711, FALSE, FALSE, true}, {window.Id(), TRUE, TRUE, false},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.window);
            some.SetAccept(c.accept != FALSE);
            EXPECT_EQ(platform::PostMessage(c.window, WM_USER + 1, 2, 3), c.answer);
            auto fromSome = some.Take(), fromAll = all.Take();
            const std::vector<PostRecord> expected{{c.window, WM_USER + 1, 2, 3}};
            EXPECT_EQ(fromSome, c.bySome && c.accept ? expected : std::vector<PostRecord>{});
            EXPECT_EQ(fromAll, c.bySome ? std::vector<PostRecord>{} : expected);
        }
        // A worker's post is seen by a waiting test.
        auto worker = std::async(std::launch::async, [] { return platform::PostMessage(4711, 9, 1, 2); });
        some.SetAccept(true);
        // WaitFor blocks until the worker's post arrives, so the check does not race the async
        // thread.
        EXPECT_TRUE(some.WaitFor({4711, 9, 1, 2}));
        EXPECT_TRUE(worker.get());
    }
    // With the recorders gone the post reaches the window.
    QCoreApplication::processEvents();
    // The post to window.Id() taken by the recorder earlier is not delivered after the recorders
    // are destroyed.
    EXPECT_TRUE(delivered.empty());
    ASSERT_TRUE(platform::PostMessage(window.Id(), WM_USER + 2, 5, 6));
    // Delivery goes through the event loop, so this waits. The record's window is 0 because the
    // procedure stores 0 there.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !delivered.empty(); }, 20000));
    EXPECT_EQ(delivered, (std::vector<PostRecord>{{0, WM_USER + 2, 5, 6}}));
}
