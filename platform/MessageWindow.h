#pragma once
// Makes a QObject (a widget, a dialog, a helper object) a window: it gets an id valid in every
// process of the data root, and the messages, sends and timers addressed to that id run its
// procedure on the object's thread (see platform/Messages.h).
//
// Attach on the object's own thread. The id goes when this handle is destroyed, when Detach is
// called, or when the object is destroyed, whichever comes first; messages still queued for it are
// dropped and waiting senders get 0. Keep the handle as a member of the window's class, so that the
// id goes before the rest of the object.

#include "platform/Messages.h"

#include <memory>

namespace platform {

namespace Internal {
struct WindowEntry;
}

class CMessageWindow {
public:
    CMessageWindow();
    ~CMessageWindow();
    CMessageWindow(const CMessageWindow&) = delete;
    CMessageWindow& operator=(const CMessageWindow&) = delete;

    // owner may be null for a window that only receives messages (it lives on the calling thread).
    // False when called on another thread than the owner's, when already attached, or when the id
    // table or the process's message endpoint cannot be set up.
    bool Attach(QObject* owner, WindowProcedure procedure);
    void Detach();

    // 0 when not attached (or no longer: the owner was destroyed).
    HWND Id() const;
    QObject* Owner() const;

    UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs) { return platform::SetTimer(Id(), id, elapseMs); }
    BOOL KillTimer(UINT_PTR id) { return platform::KillTimer(Id(), id); }

private:
    std::shared_ptr<Internal::WindowEntry> m_entry;
};

} // namespace platform
