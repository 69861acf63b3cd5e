#include "head/HeadWindowLink.h"

#include <mutex>

namespace {

std::mutex g_lock;
HeadChooserFn g_chooser;

} // namespace

void SetHeadChooser(HeadChooserFn chooser) {
    std::lock_guard guard(g_lock);
    g_chooser = std::move(chooser);
}

void RunHeadChooser(CTiltrax* client) {
    // A copy, so a setter on another thread never pulls the function from under the call.
    HeadChooserFn chooser;
    {
        std::lock_guard guard(g_lock);
        chooser = g_chooser;
    }
    if (chooser)
        chooser(client);
}
