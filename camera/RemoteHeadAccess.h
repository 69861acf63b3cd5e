/*
 * Presents the main window through the remote head command interface. Each override answers from
 * the window, its settings, the head engine, the head client or the zoom manager. The object's own
 * state is the guard tour control and the frame reader, each built once in the constructor.
 */
#pragma once
// CRemoteHeadAccess: the main window, its head and the zoom manager as the remote head requests see
// them (remote/RemoteHeadWindow.h). Owned by the main window; UI thread only. The head service
// client and the zoom manager are handed to it when it is made (either may be null: none); both
// outlive the window.

#include "camera/FrameSource.h"
#include "camera/GuardTourControl.h"
#include "remote/RemoteHeadCommandWindow.h"

class CPTZCrossbar;
class CTiltrax;
class CTransparentWnd;

// Apart from the constructor, every public member here is an override of the interface; the class
// adds no public method of its own.
class CRemoteHeadAccess : public IRemoteHeadCommandWindow {
public:
    // The window must outlive this object, which keeps only a reference to it. head and zoom are
    // stored as given.
    CRemoteHeadAccess(CTransparentWnd& window, CTiltrax* head, CPTZCrossbar* zoom);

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

    RemoteHeadValues GetHeadValues() override;
    void SetHeadHome(int pan, int tilt) override;
    void SetHeadLimits(int panMin, int panMax, int tiltMin, int tiltMax) override;
    void SetNudge(int pan, int tilt) override;
    void SetLights(int mode) override;
    void SendHeadCommand(const std::string& text) override;
    void HeadLinkCommand(char letter, int value) override;
    void SetFieldOfView(double x, double y) override;
    double GetHeadSpeed() override;
    void SetHeadSpeed(double speed) override;
    float GetDigitalZoomFactor() override;
    RemoteZoomSettings GetZoomSettings() override;
    void SetZoomSettings(const RemoteZoomSettings& settings) override;
    DWORD GetSettingDWord(const char* path) override;
    void SetSettingDWord(const char* path, DWORD value) override;
    std::string GetSettingString(const char* path) override;
    void SetSettingString(const char* path, const std::string& value) override;
    IGuardTourControl& GetGuardTour() override;
    void ArmGuardTourTimeout() override;
    bool IsCameraBusy() override;
    std::string GetWebRoot() override;
    int CaptureFramePicture(const std::string& path) override;

private:
    // A reference member, so this object cannot be reseated onto another window or copy-assigned.
    CTransparentWnd& m_window;
    // Both pointers are const and fixed at construction. When one is null, each call that needs it
    // takes its default or does nothing.
    CTiltrax* const m_head;
    CPTZCrossbar* const m_zoom;
    // Built from the window's guard tour at construction; GetGuardTour hands it out by reference.
    CGuardTourControl m_tour;
    // The click move's picture.
    CFrameReader m_frames;
};
