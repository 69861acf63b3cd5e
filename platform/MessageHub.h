#pragma once
// The machinery behind window messages. Not for use outside platform/.
//
// Within a process: every thread that owns windows or sends has a context: a queue of sends waiting
// for it, an eventfd that wakes it while it waits in a send of its own, and a dispatcher QObject on
// that thread that receives posted messages, timer ticks and the wake-up for queued sends through
// the thread's Qt event queue.
//
// Between processes: each thread that owns windows listens on a Unix seqpacket socket
// RuntimeDir()/windows/<pid>-<start>-<tid> (0700 folder), and the window table names the thread of
// every window. The thread reads its sockets itself, in its Qt event loop (socket notifiers) and
// while it waits in a send, so a message crosses from the sending thread to the window's thread
// directly. A sending thread keeps one connection per peer thread and reads its replies itself;
// posts of all threads of a process share one connection per peer thread, which keeps them in the
// order they were posted. Peers are identified by SO_PEERCRED and must run as the same user.

#include "platform/Messages.h"

#include <QMetaObject>

#include <atomic>
#include <map>
#include <memory>

class QObject;

namespace platform::Internal {

struct ThreadContext;

struct WindowEntry {
    HWND id = 0;
    QObject* owner = nullptr;
    std::shared_ptr<ThreadContext> context;
    std::shared_ptr<WindowProcedure> procedure;
    std::atomic<bool> attached{true};
    QMetaObject::Connection ownerGone;
    // Owner's thread only: our timer id -> the dispatcher's Qt timer id.
    std::map<UINT_PTR, int> timers;
};

std::shared_ptr<WindowEntry> AttachWindow(QObject* owner, WindowProcedure procedure);
void DetachWindow(const std::shared_ptr<WindowEntry>& entry);

} // namespace platform::Internal
