/*
 * Turns the manager's zoom into a frame-scaling factor: each move registers the frame hook,
 * notifies the window and sets the global factor from the owner.
 */
#include "head/ZoomDigital.h"

#include "common/Helpers.h"
#include "head/DigitalZoom.h"
#include "head/PTZCrossbar.h"
#include "platform/Messages.h"

int CZoomDigital::ZoomSteps(float) {
    // The manager has already moved its zoom by the steps.
    return ZoomTo(m_owner ? m_owner->GetZoom() : 100.0f);
}

int CZoomDigital::ZoomTo(float percent) {
    if (DigitalZoomAllowed.load() == 0)
        return kNotAllowed;
    if (m_owner && m_owner->GetCapture())
        m_owner->GetCapture()->RegisterDigitalZoomHook(true);
    if (m_notify != 0)
        platform::SendMessage(m_notify, m_message, static_cast<WPARAM>(static_cast<int>(percent * 100.0f)),
                              0);
    // The factor comes from the owner's digital zoom percent, not from the argument: 250 percent
    // gives 2.5.
    DigitalZoomFactor = (m_owner ? m_owner->GetDigitalZoomPercent() : 100.0f) / 100.0f;
    return kDone;
}

std::string CZoomDigital::GetIdentifier() {
    return Md5HexDigest(kClassName);
}
