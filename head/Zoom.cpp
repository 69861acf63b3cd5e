/*
 * Gives the default current zoom: the owner's, or 100 without one.
 */
#include "head/Zoom.h"

#include "head/PTZCrossbar.h"

float CZoom::GetZoom() {
    return m_owner ? m_owner->GetZoom() : 100.0f;
}
