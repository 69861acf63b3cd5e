#pragma once
// CLiveImageEncoders: the few threads that stamp and encode the live images of HTTP requests, so that
// the GUI thread only grabs, names and answers. As many threads as the process may use cores (its
// affinity), at most kMaxThreads; they start with the first task and wait for tasks without waking
// otherwise. A task touches only what it owns (the frame, in shared ownership, and its job): never the
// camera, a connection or the window.
//
// Stop drops the tasks not begun and waits for the running ones at most the bound given (the owner's
// shutdown: kStopWaitMs); threads still running then are let go, and the state they share is kept
// alive by them. GUI thread only (Post, Stop); the tasks run on the pool's threads.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CLiveImageEncoders {
public:
    static constexpr int kMaxThreads = 8;
    // What the owner's end waits for the encodes in progress: an encode takes milliseconds.
    static constexpr int kStopWaitMs = 5000;

    // threads: 0 for the process's cores (at most kMaxThreads).
    explicit CLiveImageEncoders(int threads = 0);
    // Stop(kStopWaitMs).
    ~CLiveImageEncoders();
    CLiveImageEncoders(const CLiveImageEncoders&) = delete;
    CLiveImageEncoders& operator=(const CLiveImageEncoders&) = delete;

    // Queues a task; false after Stop (the task is dropped unrun).
    bool Post(std::function<void()> task);
    // Drops the queued tasks, waits at most waitMs for the running ones; true when none runs on.
    bool Stop(int waitMs);
    int ThreadCount() const { return m_threadCount; }
    // Tasks running now in the whole process (tests look at it after a Stop).
    static int RunningTasks();
    // The cores this process may run on (its affinity), at least 1.
    static int UsableCores();

private:
    struct Shared {
        std::mutex lock;
        std::condition_variable wake;
        std::condition_variable ended;
        std::deque<std::function<void()>> tasks;
        bool stop = false;
        int threads = 0; // threads not yet ended
    };
    static void Run(std::shared_ptr<Shared> shared);

    const int m_threadCount;
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
    std::vector<std::thread> m_threads;
    bool m_stopped = false;
};
