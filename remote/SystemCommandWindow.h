#pragma once
// What the settings, system, network and start-up codes need of the camera's main window: its
// settings tree, the settings reply and apply steps, the head engine's working values, the capture
// sizes, the addresses, the panel start and the automatic logon, and the system facts. The main
// window implements it; all calls come on the UI thread.

#include "remote/RemoteWindow.h"

#include <string>
#include <utility>
#include <vector>

class CSettings;

// The head engine's working values that the settings codes read and write: home, nudge steps and
// limits in head units (index 0 pan, 1 tilt), the axis scales, the tracking tolerance, the step
// flag and the lights mode.
struct HeadWorkingValues {
    int home[2] = {};
    int nudge[2] = {};
    int maximum[2] = {};
    int minimum[2] = {};
    float scale[2] = {1.0f, 1.0f};
    int tolerance = 0;
    int step = 0;
    int lights = 0;
};

// The facts of the system information reply that come from the machine.
struct SystemFacts {
    std::string deviceName;
    int red = 0, green = 0, blue = 0;
    std::string headVersion; // "no" while the head is not initialised
    std::string osText;
    int memoryLoad = 0; // percent in use
    unsigned long long memoryKB = 0;
    int colourDepth = 0;
    std::string diskText;
    std::string versionText;
};

// The FTP publishing renewal of "pi" (a host's set-up and pages uploaded again).
class IFtpPublisher {
public:
    virtual ~IFtpPublisher() = default;
    virtual void RunFtpUpload(const std::string& address, int port, const std::string& folder, int index,
                              int renew) = 0;
};

class ISystemCommandWindow : public IRemoteWindow {
public:
    virtual CSettings& GetSettingsRoot() = 0;

    // The settings reply of a selector code ("P0", "P1", "P2"; another code: current values).
    virtual void GetSettingsReply(const std::string& code, std::string& reply) = 0;
    virtual int ApplySettings() = 0;
    virtual void SaveHeadSettings() = 0;
    virtual void LoadHeadSettings() = 0;

    virtual HeadWorkingValues GetHeadValues() = 0;
    virtual void SetHeadValues(const HeadWorkingValues& values) = 0;
    // The head's home (head units); the head does not move.
    virtual void HeadSetHome(int pan, int tilt) = 0;
    // The base gains from the speed.
    virtual void HeadSetSpeed(double speed) = 0;
    // The zoom manager's field of view, then its view geometry.
    virtual void SetFieldOfView(float horizontal, float vertical) = 0;

    // The supported capture sizes in the device's order (width, height).
    virtual std::vector<std::pair<int, int>> GetVideoSizes() = 0;
    virtual int FindVideoSize(int width, int height) = 0;
    virtual int SetVideoSize(int index) = 0;
    virtual BOOL HasCameraProps() = 0;
    virtual void SFCSetFullAuto(int on) = 0;

    // The address the camera publishes (empty until chosen), and the two addresses the listing learnt.
    virtual std::string GetSelectedAddress() = 0;
    virtual void SetSelectedAddress(const std::string& address) = 0;
    virtual void GetLocalIP(std::string& out, int all) = 0;
    virtual void SetReportedAddresses(const std::string& seen, const std::string& real) = 0;
    virtual IFtpPublisher& FtpPublisher() = 0;

    virtual BOOL GetPanelAutostart(std::string& text) = 0;
    virtual BOOL SetPanelAutostart(BOOL enable, const std::string& mode) = 0;
    virtual BOOL GetAutoLogon() = 0;
    virtual BOOL SetAutoLogon(BOOL on, const std::string& user, const std::string& password) = 0;

    virtual SystemFacts GetSystemFacts() = 0;
    // Posts a registered message by its name to the main window.
    virtual void PostToMainWindow(const char* name, WPARAM wParam, LPARAM lParam) = 0;
    // Sleeps ms on the UI thread (bounded; nothing is served meanwhile).
    virtual void WaitOnUiThread(int ms) = 0;
};
