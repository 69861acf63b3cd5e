/*
 * Turns a camera family's numbered custom property into what it stands for, using one fixed table,
 * and routes reads and writes to the matching place. Stored numbers go to the device's own
 * property table with their flags, while bound ones go to GetBound/SetBound. A number the family
 * does not list fails before the device is asked.
 */
#include "outside/capturio/VideoSource.h"

namespace capturio {

// Linear scan where the first entry matching both family and number wins; for example, USB20WebCam
// with 9 yields AutoWhiteBalance. On a miss, binding is left untouched.
bool FamilyPropBinding(CameraFamily family, int prop, PropBinding& binding) {
    struct Entry {
        CameraFamily family;
        int prop;
        PropBinding binding;
    };
    static const Entry kTable[] = {
        {CameraFamily::QC3000, 0, PropBinding::AutoWhiteBalance},
        {CameraFamily::QC3000, 3, PropBinding::FrameRateCode},
        {CameraFamily::QC3000, 4, PropBinding::AutoExposure},
        {CameraFamily::QC3000, 5, PropBinding::HorizontalFlip},
        {CameraFamily::QC3000, 6, PropBinding::VerticalFlip},
        {CameraFamily::QC3000, 12, PropBinding::Stored},
        {CameraFamily::QC3000, 14, PropBinding::Stored},
        {CameraFamily::KritterUSBAV, 0, PropBinding::Stored},
        {CameraFamily::KritterUSBAV, 6, PropBinding::Stored},
        {CameraFamily::KritterUSBAV, 7, PropBinding::AutoWhiteBalance},
        {CameraFamily::USB20WebCam, 6, PropBinding::VerticalFlip},
        {CameraFamily::USB20WebCam, 7, PropBinding::HorizontalFlip},
        {CameraFamily::USB20WebCam, 9, PropBinding::AutoWhiteBalance},
        {CameraFamily::USB20WebCam, 13, PropBinding::ManualExposure},
    };
    for (const Entry& e : kTable) {
        if (e.family == family && e.prop == prop) {
            binding = e.binding;
            return true;
        }
    }
    return false;
}

bool CVideoSource::GetCustomProp(int prop, long& value, DWORD& flags) {
    PropBinding binding;
    if (!FamilyPropBinding(Family(), prop, binding))
        return false;
    if (binding == PropBinding::Stored) {
        StoredProp stored;
        if (!GetStoredProp(prop, stored))
            return false;
        value = stored.value;
        flags = stored.flags;
        return true;
    }
    // Bound properties carry no flags of their own, so the caller always sees zero here.
    flags = 0;
    return GetBound(binding, value);
}

bool CVideoSource::SetCustomProp(int prop, long value, DWORD flags) {
    PropBinding binding;
    if (!FamilyPropBinding(Family(), prop, binding))
        return false;
    if (binding == PropBinding::Stored) {
        // Value and flags are stored together, as GetCustomProp returns them.
        return SetStoredProp(prop, StoredProp{value, flags});
    }
    return SetBound(binding, value);
}

} // namespace capturio
