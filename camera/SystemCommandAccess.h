#pragma once
// CSystemCommandAccess: the main window, its settings, head engine, camera and machine as the
// settings, system and start-up codes see them (remote/SystemCommandWindow.h). Owned by the
// window's servers (camera/Servers.h); UI thread only. The settings are read through their handles
// (CWindowSettings), the rest through the window's public methods.

#include "remote/SystemCommandWindow.h"

class CPTZCrossbar;
class CTransparentWnd;
class CWindowSettings;

class CSystemCommandAccess : public ISystemCommandWindow, public IFtpPublisher {
public:
    // zoom: the zoom manager (null: none), which outlives the window.
    CSystemCommandAccess(CTransparentWnd& window, const CWindowSettings& settings, CPTZCrossbar* zoom)
        : m_window(window), m_settings(settings), m_zoom(zoom) {}

    COnlineUserTable& GetOnlineUsers() override;
    BOOL GuestsAllowed() override;
    CSettings& GetSettingsRoot() override;
    void GetSettingsReply(const std::string& code, std::string& reply) override;
    int ApplySettings() override;
    void SaveHeadSettings() override;
    void LoadHeadSettings() override;
    HeadWorkingValues GetHeadValues() override;
    void SetHeadValues(const HeadWorkingValues& values) override;
    void HeadSetHome(int pan, int tilt) override;
    void HeadSetSpeed(double speed) override;
    void SetFieldOfView(float horizontal, float vertical) override;
    std::vector<std::pair<int, int>> GetVideoSizes() override;
    int FindVideoSize(int width, int height) override;
    int SetVideoSize(int index) override;
    BOOL HasCameraProps() override;
    void SFCSetFullAuto(int on) override;
    std::string GetSelectedAddress() override;
    void SetSelectedAddress(const std::string& address) override;
    void GetLocalIP(std::string& out, int all) override;
    void SetReportedAddresses(const std::string& seen, const std::string& real) override;
    IFtpPublisher& FtpPublisher() override { return m_publisher ? *m_publisher : *this; }
    BOOL GetPanelAutostart(std::string& text) override;
    BOOL SetPanelAutostart(BOOL enable, const std::string& mode) override;
    BOOL GetAutoLogon() override;
    BOOL SetAutoLogon(BOOL on, const std::string& user, const std::string& password) override;
    SystemFacts GetSystemFacts() override;
    void PostToMainWindow(const char* name, WPARAM wParam, LPARAM lParam) override;
    void WaitOnUiThread(int ms) override;

    // IFtpPublisher: the window's own publishing.
    void RunFtpUpload(const std::string& address, int port, const std::string& folder, int index,
                      int renew) override;
    void SetPublisher(IFtpPublisher* publisher) { m_publisher = publisher; }

private:
    CTransparentWnd& m_window;
    const CWindowSettings& m_settings;
    CPTZCrossbar* const m_zoom;
    IFtpPublisher* m_publisher = nullptr;
};
