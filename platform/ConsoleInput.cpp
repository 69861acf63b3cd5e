/*
 * Counts the newlines read from a terminal's standard input without blocking and hands them out
 * one per call. g_pendingLines, guarded by g_lock, carries lines that one read brought in together
 * over to later calls.
 */
#include "platform/ConsoleInput.h"

#include <cstddef>
#include <mutex>
#include <poll.h>
#include <unistd.h>

namespace platform {

namespace {

// Whole lines read but not taken yet: a read may bring several at once.
std::mutex g_lock;
int g_pendingLines = 0;

} // namespace

bool ConsoleIsTerminal() {
    return isatty(STDIN_FILENO) == 1;
}

bool TakeConsoleLine() {
    if (!ConsoleIsTerminal())
        return true;
    std::lock_guard guard(g_lock);
    for (;;) {
        pollfd descriptor{STDIN_FILENO, POLLIN, 0};
        // A zero timeout never waits. POLLHUP also lets the read run, so a hangup ends the loop
        // when read returns 0.
        if (poll(&descriptor, 1, 0) <= 0 || !(descriptor.revents & (POLLIN | POLLHUP)))
            break;
        char bytes[256];
        ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n; ++i)
            g_pendingLines += bytes[i] == '\n' ? 1 : 0;
        // A short read means the input is drained for now. A full 256 bytes may leave more behind.
        if (static_cast<std::size_t>(n) < sizeof bytes)
            break;
    }
    if (g_pendingLines == 0)
        return false;
    --g_pendingLines;
    return true;
}

} // namespace platform
