#pragma once
// CZoomDigital: magnification by scaling each captured frame (DigitalZoomHook). It zooms only
// while the main window allows it (DigitalZoomAllowed) and tells the main window the new zoom
// through its notification message (wParam the zoom x 100).

#include "head/Zoom.h"
#include "platform/WinTypes.h"

class CZoomDigital : public CZoom {
public:
    static constexpr const char* kClassName = "CZoomDigital";

    CZoomDigital() : CZoom(kClassName, 10, 1000) {}

    // Where the zoom is told; 0 for no window.
    void SetNotify(HWND window, UINT message) {
        m_notify = window;
        m_message = message;
    }

    int ZoomSteps(float steps) override;
    int ZoomTo(float percent) override;
    int Home() override { return ZoomTo(100.0f); }
    std::string GetDisplayName() override { return "Digital Zoom"; }
    std::string GetIdentifier() override;

private:
    HWND m_notify = 0;
    UINT m_message = 0;
};
