#pragma once
// Takes the messages posted to chosen windows (or to every window) while it lives, instead of
// delivering them, so that a test sees what a library posted without a window of its own. Boxes
// have their own recorder (CMessageBoxRecorder in platform/MessageBox.h).

#include "platform/WinTypes.h"

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

namespace platform {

struct PostRecord {
    HWND window = 0;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    bool operator==(const PostRecord&) const = default;
};

class CMessageRecorder {
public:
    // Takes the posts to these windows; with none given, the posts to every window. Recorders may
    // live side by side: a post goes to the newest one that takes its window.
    explicit CMessageRecorder(std::vector<HWND> windows = {});
    ~CMessageRecorder();
    CMessageRecorder(const CMessageRecorder&) = delete;
    CMessageRecorder& operator=(const CMessageRecorder&) = delete;

    // While false, the posts are refused (PostMessage answers FALSE, as for a window that is gone)
    // and not recorded.
    void SetAccept(bool accept);
    std::vector<PostRecord> Posts() const;
    // The posts recorded since the last Take or Clear.
    std::vector<PostRecord> Take();
    void Clear();
    // Wait until at least n posts, or that post, are held; false when timeoutMs ran out first. On
    // the GUI thread the wait runs the thread's events.
    bool WaitForCount(std::size_t n, DWORD timeoutMs = 20000) const;
    bool WaitFor(const PostRecord& post, DWORD timeoutMs = 20000) const;

    bool Takes(HWND window) const;
    // The recorder's side of PostMessage: the answer PostMessage gives.
    BOOL Record(const PostRecord& post);

private:
    bool WaitUntil(std::size_t n, const PostRecord* post, DWORD timeoutMs) const;

    const std::vector<HWND> m_windows;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<PostRecord> m_posts;
    bool m_accept = true;
};

namespace Internal {
// What PostMessage asks first: true when a recorder took the post, its answer in result.
bool RecordPost(HWND window, UINT message, WPARAM wParam, LPARAM lParam, BOOL& result);
} // namespace Internal

} // namespace platform
