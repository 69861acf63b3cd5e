#include "head/HeadWindowLink.h"

#include <mutex>

namespace {

std::mutex& LinkLock() {
    static std::mutex lock;
    return lock;
}

HeadPostMessageFn g_post;
HeadMessageBoxFn g_box;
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
    Replace(g_post, std::move(post));
}

void SetHeadMessageBox(HeadMessageBoxFn box) {
    Replace(g_box, std::move(box));
}

void SetHeadChooser(HeadChooserFn chooser) {
    Replace(g_chooser, std::move(chooser));
}

BOOL HeadPostMessage(std::int32_t window, UINT message, std::uintptr_t wParam, std::intptr_t lParam) {
    auto post = Current(g_post);
    return post ? post(window, message, wParam, lParam) : FALSE;
}

int HeadMessageBox(const std::string& text, const std::string& caption, UINT type) {
    auto box = Current(g_box);
    return box ? box(text, caption, type) : 0;
}

void RunHeadChooser(CTiltrax* client) {
    auto chooser = Current(g_chooser);
    if (chooser)
        chooser(client);
}
