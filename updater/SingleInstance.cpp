/*
 * Claims the tray's bus name once and remembers holding it. Release returns it only while held and
 * connected, and Find reports the current owner.
 */
#include "updater/SingleInstance.h"

#include "updater/UpdivoBus.h"

namespace updivo {

bool CSingleInstance::Claim() {
    if (!m_held)
        m_held = ClaimName(m_bus, kTrayName);
    return m_held;
}

void CSingleInstance::Release() {
    if (m_held && m_bus.isConnected())
        ReleaseName(m_bus, kTrayName);
    m_held = false;
}

QString CSingleInstance::Find() const {
    return NameOwner(m_bus, kTrayName);
}

} // namespace updivo
