// The viewpoint thread with a window whose queued calls the test runs itself, as the window's
// thread would: the head texts of pause and continue, the tracking hand-over, one step in flight,
// a step that arrives after a pause, and a stop while a step is queued.

#include "head/ViewpointThread.h"

#include "head/HeadEngine.h"
#include "tests/head/NullHead.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

class CTextHead : public CNullHead {
public:
    std::vector<std::string> Texts() {
        std::lock_guard guard(m_lock);
        return m_texts;
    }
    int send_command(const std::string& text) override {
        std::lock_guard guard(m_lock);
        m_texts.push_back(text);
        return 1;
    }
    int get_device_handle() override { return 1; }

private:
    std::mutex m_lock;
    std::vector<std::string> m_texts;
};

class CQueueWindow : public IViewpointWindow {
public:
    void GuardTourStep() override { ++steps; }
    void EnableTracking(BOOL on) override { tracking.push_back(on); }
    DWORD GetTrackingMode() override { return mode; }
    void QueueToWindow(std::function<void()> call) override {
        std::lock_guard guard(m_lock);
        m_queue.push_back(std::move(call));
    }
    std::size_t Queued() {
        std::lock_guard guard(m_lock);
        return m_queue.size();
    }
    // Runs what is queued now, on the test's thread.
    void RunQueued() {
        std::deque<std::function<void()>> calls;
        {
            std::lock_guard guard(m_lock);
            calls.swap(m_queue);
        }
        for (auto& call : calls)
            call();
    }
    // Runs queued calls until the condition holds (at most 20 s).
    template <class Condition> bool RunUntil(Condition condition) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!condition() && std::chrono::steady_clock::now() < until) {
            RunQueued();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return condition();
    }

    int steps = 0;
    std::vector<BOOL> tracking;
    DWORD mode = 2;

private:
    std::mutex m_lock;
    std::deque<std::function<void()>> m_queue;
};

class ViewpointThread : public ::testing::Test {
protected:
    void SetUp() override { HeadEngineSetClient(&m_head); }
    void TearDown() override {
        DWORD code = 0;
        m_thread.Stop(code, 50);
        HeadEngineSetClient(nullptr);
    }
    int CountText(const std::string& text) {
        int n = 0;
        for (const auto& t : m_head.Texts())
            n += t == text;
        return n;
    }

    CTextHead m_head;
    CQueueWindow m_window;
    CViewpointThread m_thread{m_window};
};

TEST_F(ViewpointThread, PauseAndContinueHandTheHeadOverOnce) {
    m_thread.Start();
    ASSERT_TRUE(m_thread.WaitForState(CThread::STATE_RUNNING, 200));
    m_thread.PostContinue(); // not paused: ignored
    m_thread.PostPause();
    ASSERT_TRUE(m_thread.WaitForState(CThread::STATE_PAUSED, 200));
    m_thread.PostPause(); // already paused: ignored
    ASSERT_TRUE(m_window.RunUntil([&] { return m_window.tracking.size() == 1; }));
    EXPECT_EQ(m_window.tracking, (std::vector<BOOL>{2})); // the mode's bit 2
    EXPECT_EQ(m_head.Texts(), (std::vector<std::string>{"buffering off", "flush buffer"}));

    m_thread.PostContinue();
    ASSERT_TRUE(m_window.RunUntil([&] { return m_window.steps >= 3; }));
    EXPECT_EQ(m_window.tracking, (std::vector<BOOL>{2, 0}));
    EXPECT_EQ(CountText("buffering on"), 1);

    m_window.mode = 1;
    m_thread.PostPause();
    ASSERT_TRUE(m_thread.WaitForState(CThread::STATE_PAUSED, 200));
    ASSERT_TRUE(m_window.RunUntil([&] { return m_window.tracking.size() == 3; }));
    EXPECT_EQ(m_window.tracking.back(), 0);
    EXPECT_EQ(CountText("flush buffer"), 2);
    // Paused: no step however long it waits.
    const int steps = m_window.steps;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    m_window.RunQueued();
    EXPECT_EQ(m_window.steps, steps);
}

TEST_F(ViewpointThread, OneStepInFlightAndNoneAfterAPause) {
    m_thread.Start();
    m_thread.PostPause();
    ASSERT_TRUE(m_thread.WaitForState(CThread::STATE_PAUSED, 200));
    m_thread.PostContinue();
    ASSERT_TRUE(m_window.RunUntil([&] { return m_window.steps >= 1; }));
    // The next step is queued; while it waits for the window no other follows.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (m_window.Queued() == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(m_window.Queued(), 1u);

    // Paused before the window ran it: the step does nothing.
    m_thread.PostPause();
    ASSERT_TRUE(m_thread.WaitForState(CThread::STATE_PAUSED, 200));
    const int steps = m_window.steps;
    m_window.RunQueued();
    m_window.RunQueued();
    EXPECT_EQ(m_window.steps, steps);

    // A stop with a step queued ends the thread without the window.
    m_thread.PostContinue();
    ASSERT_TRUE(m_window.RunUntil([&] { return m_window.steps > steps; }));
    while (m_window.Queued() == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    DWORD code = 1;
    EXPECT_TRUE(m_thread.Stop(code, 10));
    EXPECT_EQ(code, 0u);
}

} // namespace
