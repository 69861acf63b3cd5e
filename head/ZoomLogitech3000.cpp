/*
 * Sets the QuickCam zoom as a camera level through the owner's capture. A step request ignores its
 * count and reapplies the owner's zoom, or 100 % without an owner.
 */
#include "head/ZoomLogitech3000.h"

#include "common/Helpers.h"
#include "head/PTZCrossbar.h"

int CZoomLogitech3000::ZoomSteps(float) {
    return ZoomTo(m_owner ? m_owner->GetZoom() : 100.0f);
}

int CZoomLogitech3000::ZoomTo(float percent) {
    const int level = static_cast<int>((percent / 100.0f - 1.0f) * 25.0f + 50.0f);
    IZoomCapture* capture = m_owner ? m_owner->GetCapture() : nullptr;
    return capture && capture->QC3000_SetZoom(level) ? kDone : kNotSent;
}

std::string CZoomLogitech3000::GetIdentifier() {
    return Md5HexDigest(kClassName);
}
