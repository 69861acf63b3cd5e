/*
 * Holds one shared window entry: Attach gets it from the internal table, Detach hands it back and
 * drops it, and Id and Owner read it only while it stays attached.
 */
#include "platform/MessageWindow.h"

#include "platform/MessageHub.h"

namespace platform {

CMessageWindow::CMessageWindow() = default;

CMessageWindow::~CMessageWindow() {
    Detach();
}

bool CMessageWindow::Attach(QObject* owner, WindowProcedure procedure) {
    // An entry whose attached flag has gone false, for example after its owner was destroyed, may
    // be replaced by a new Attach.
    if (m_entry && m_entry->attached.load())
        return false;
    m_entry = Internal::AttachWindow(owner, std::move(procedure));
    return m_entry != nullptr;
}

void CMessageWindow::Detach() {
    if (m_entry)
        Internal::DetachWindow(m_entry);
    m_entry.reset();
}

HWND CMessageWindow::Id() const {
    return m_entry && m_entry->attached.load() ? m_entry->id : 0;
}

QObject* CMessageWindow::Owner() const {
    return m_entry && m_entry->attached.load() ? m_entry->owner : nullptr;
}

} // namespace platform
