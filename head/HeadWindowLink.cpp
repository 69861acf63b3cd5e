#include "head/HeadWindowLink.h"

#include "platform/MessageBox.h"
#include "platform/Messages.h"

#include <mutex>

namespace {

std::mutex& LinkLock() {
    static std::mutex lock;
    return lock;
}

HeadPostMessageFn DefaultPost() {
    return [](std::int32_t window, UINT message, std::uintptr_t wParam, std::intptr_t lParam) {
        return platform::PostMessage(window, message, wParam, lParam);
    };
}

// The box has no owner window; from a worker thread it is shown on the GUI thread.
HeadMessageBoxFn DefaultBox() {
    return [](const std::string& text, const std::string& caption, UINT type) {
        return platform::MessageBox(0, text, caption, type);
    };
}

HeadPostMessageFn g_post = DefaultPost();
HeadMessageBoxFn g_box = DefaultBox();
HeadChooserFn g_chooser;

// A copy taken under the lock, so a setter on another thread never pulls a function from under a call.
template <class Fn> Fn Current(const Fn& fn) {
    std::lock_guard guard(LinkLock());
    return fn;
}

template <class Fn> void Replace(Fn& fn, Fn value) {
    std::lock_guard guard(LinkLock());
    fn = std::move(value);
}

} // namespace

void SetHeadPostMessage(HeadPostMessageFn post) {
    Replace(g_post, post ? std::move(post) : DefaultPost());
}

void SetHeadMessageBox(HeadMessageBoxFn box) {
    Replace(g_box, box ? std::move(box) : DefaultBox());
}

void SetHeadChooser(HeadChooserFn chooser) {
    Replace(g_chooser, std::move(chooser));
}

BOOL HeadPostMessage(std::int32_t window, UINT message, std::uintptr_t wParam, std::intptr_t lParam) {
    return Current(g_post)(window, message, wParam, lParam);
}

int HeadMessageBox(const std::string& text, const std::string& caption, UINT type) {
    return Current(g_box)(text, caption, type);
}

void RunHeadChooser(CTiltrax* client) {
    auto chooser = Current(g_chooser);
    if (chooser)
        chooser(client);
}
