#pragma once
// The machinery behind window messages. Not for use outside platform/.
//
// Within a process: every thread that owns windows or sends has a context: a queue of sends waiting
// for it, a condition its senders sleep on, and a dispatcher QObject on that thread that receives
// posted messages, timer ticks and the wake-up for queued sends through the thread's Qt event queue.
//
// Between processes: each process that owns windows listens on a Unix seqpacket socket
// RuntimeDir()/windows/<pid>-<start> (0700 folder). A sender connects once per peer process and
// keeps the connection; one I/O thread per process reads every connection, turns posts into Qt
// events and sends into queue entries for the window's thread, and hands replies to the waiting
// thread. Peers are identified by SO_PEERCRED and must run as the same user.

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
