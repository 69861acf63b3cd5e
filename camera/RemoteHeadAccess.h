#pragma once
// CRemoteHeadAccess: the main window, its head and the zoom manager as the remote head requests see
// them (remote/RemoteHeadWindow.h). Owned by the main window; UI thread only.

#include "remote/RemoteHeadWindow.h"

class CTransparentWnd;

class CRemoteHeadAccess : public IRemoteHeadWindow {
public:
    explicit CRemoteHeadAccess(CTransparentWnd& window) : m_window(window) {}

    COnlineUserTable& GetOnlineUsers() override;
    BOOL GuestsAllowed() override;
    BOOL GuestsMayMove() override;
    void GoHome() override;
    int GetHeadState() override;
    BOOL IsVideoReady() override;
    void GetVideoSize(int& width, int& height) override;
    void GetDegreesPerImage(float& x, float& y) override;
    void HeadMoveBy(int vertical, int horizontal) override;
    void HeadMoveTo(int vertical, int horizontal) override;
    void HeadPositionPixels(int& x, int& y) override;
    bool GetHeadDegrees(double& pan, double& tilt) override;
    double GetZoom() override;
    double GetZoomStep() override;
    int ZoomSteps(float steps) override;
    void ResetZoom() override;
    DWORD GetTrackingMode() override;
    void SetTrackingMode(DWORD mode) override;
    BOOL IsTracking() override;
    void EnableTracking(BOOL on) override;
    void ClickVideo(int x, int y) override;
    void SettleTracking(int ms) override;
    void GetHomeDegrees(std::string& pan, std::string& tilt) override;
    std::string GetTourPositions() override;
    std::string GetTourNames() override;
    void RefillPresets() override;
    bool GetPreset(int index, int& pan, int& tilt) override;

private:
    CTransparentWnd& m_window;
};
