/*
 * Keeps a process-wide list of living recorders; RecordPost, asked first by PostMessage, checks a
 * living count, then walks the list under its lock to the newest recorder that takes the window.
 * Each recorder guards its posts with its own mutex and wakes its waiters through a condition
 * variable.
 */
#include "platform/MessageRecorder.h"

#include "platform/PumpingWait.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <utility>

namespace platform {

namespace {

// The living recorders, newest last. A post holds the lock while a recorder takes it, so a
// recorder is never destroyed under a post of another thread.
std::mutex& RecordersLock() {
    // Never freed, so the lock and list stay valid while other statics are destroyed at exit.
    static auto* lock = new std::mutex;
    return *lock;
}

std::vector<CMessageRecorder*>& Recorders() {
    static auto* recorders = new std::vector<CMessageRecorder*>;
    return *recorders;
}

// Posts look at the list only while some recorder lives.
std::atomic<int> g_living{0};

} // namespace

CMessageRecorder::CMessageRecorder(std::vector<HWND> windows) : m_windows(std::move(windows)) {
    std::lock_guard lock(RecordersLock());
    Recorders().push_back(this);
    // Counted under the list lock, after the push, so RecordPost never skips a recorder already in
    // the list.
    ++g_living;
}

CMessageRecorder::~CMessageRecorder() {
    std::lock_guard lock(RecordersLock());
    auto& list = Recorders();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    --g_living;
}

void CMessageRecorder::SetAccept(bool accept) {
    std::lock_guard lock(m_mutex);
    m_accept = accept;
}

std::vector<PostRecord> CMessageRecorder::Posts() const {
    std::lock_guard lock(m_mutex);
    return m_posts;
}

std::vector<PostRecord> CMessageRecorder::Take() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_posts, {});
}

void CMessageRecorder::Clear() {
    std::lock_guard lock(m_mutex);
    m_posts.clear();
}

// An empty window list means every window.
bool CMessageRecorder::Takes(HWND window) const {
    return m_windows.empty() || std::find(m_windows.begin(), m_windows.end(), window) != m_windows.end();
}

BOOL CMessageRecorder::Record(const PostRecord& post) {
    std::lock_guard lock(m_mutex);
    // Refused posts are dropped, and PostMessage answers FALSE.
    if (!m_accept)
        return FALSE;
    m_posts.push_back(post);
    m_changed.notify_all();
    return TRUE;
}

bool CMessageRecorder::WaitForCount(std::size_t n, DWORD timeoutMs) const {
    return WaitUntil(n, nullptr, timeoutMs);
}

bool CMessageRecorder::WaitFor(const PostRecord& post, DWORD timeoutMs) const {
    return WaitUntil(0, &post, timeoutMs);
}

bool CMessageRecorder::WaitUntil(std::size_t n, const PostRecord* post, DWORD timeoutMs) const {
    std::unique_lock lock(m_mutex);
    // The predicate runs with m_mutex held, so it reads m_posts safely against Record.
    return Internal::WaitPumping(lock, m_changed, timeoutMs, [&] {
        if (post)
            return std::find(m_posts.begin(), m_posts.end(), *post) != m_posts.end();
        return m_posts.size() >= n;
    });
}

namespace Internal {

bool RecordPost(HWND window, UINT message, WPARAM wParam, LPARAM lParam, BOOL& result) {
    // No recorder lives: skips the lock on every ordinary post.
    if (g_living.load() == 0)
        return false;
    std::lock_guard lock(RecordersLock());
    auto& list = Recorders();
    // Newest first, and only one recorder gets the post: with A (all windows) then B ({w}), a post
    // to w goes to B, one to any other window to A.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if ((*it)->Takes(window)) {
            result = (*it)->Record({window, message, wParam, lParam});
            return true;
        }
    }
    return false;
}

} // namespace Internal

} // namespace platform
