#pragma once
// What the command socket's head codes (tracking, guard tour, head parameters) need of the camera's
// main window beyond the remote head requests: the head engine's working values, the head client,
// the zoom manager's settings, the options by their registered names and the guard tour. The main
// window implements it; all calls come on the UI thread.

#include "remote/RemoteHeadWindow.h"

#include <string>

// The guard tour's options by their registered names.
inline constexpr char kTourEnable[] = "Surveillance\\GuardTour\\Enable";
inline constexpr char kTourSpeed[] = "Surveillance\\GuardTour\\MotionSpeed";
inline constexpr char kTourTimeout[] = "Surveillance\\GuardTour\\StillnessTimeout";
inline constexpr char kTourType[] = "Surveillance\\GuardTour\\MotionType";
inline constexpr char kTourPositions[] = "Surveillance\\GuardTour\\Pos";
inline constexpr char kTourNames[] = "Surveillance\\GuardTour\\Names";
inline constexpr char kHomeWithTimeout[] = "Zoom\\HomeWithTrackingTimeout";

// The head engine's working values, head units but for the scales (units per degree).
struct RemoteHeadValues {
    float panScale = 1.0f;
    float tiltScale = -1.0f;
    int homePan = 0;
    int homeTilt = 0;
    int panMin = 0;
    int panMax = 0;
    int tiltMin = 0;
    int tiltMax = 0;
    int nudgePan = 0;
    int nudgeTilt = 0;
    int lights = 1; // 0 off, 1 auto, 2 on
};

// The zoom manager's limits (percent) and its enabled flag.
struct RemoteZoomSettings {
    int maximum = 100000;
    int minimum = 10;
    int home = 100;
    bool enabled = true;
};

// The guard tour: the cycle of preset positions and the thread that visits them.
class IGuardTourControl {
public:
    virtual ~IGuardTourControl() = default;
    // Empties the tour; test: a tour over positions given once, not stored.
    virtual void Reset(bool test) = 0;
    // Takes the ":"-joined preset indexes; entries outside 0..164 are skipped.
    virtual void Parse(const std::string& positions) = 0;
    virtual void SetSpeed(int speed) = 0;
    // The tour thread: let it run, stop it, whether it runs.
    virtual void PostContinue() = 0;
    virtual void PostPause() = 0;
    virtual bool IsRunning() = 0;
};

class IRemoteHeadCommandWindow : public IRemoteHeadWindow {
public:
    virtual RemoteHeadValues GetHeadValues() = 0;
    // The configured home, and the home of every axis (HeadSetHome); the head does not move.
    virtual void SetHeadHome(int pan, int tilt) = 0;
    virtual void SetHeadLimits(int panMin, int panMax, int tiltMin, int tiltMax) = 0;
    virtual void SetNudge(int pan, int tilt) = 0;
    virtual void SetLights(int mode) = 0;
    // A text command to the head service ("led on"); its result is not looked at.
    virtual void SendHeadCommand(const std::string& text) = 0;
    virtual void HeadLinkCommand(char letter, int value) = 0;
    // Stores "HD\RX_DEGREES_PER_IMAGE" and "HD\RY_DEGREES_PER_IMAGE", gives the zoom manager the
    // stored values and recomputes the view geometry.
    virtual void SetFieldOfView(double x, double y) = 0;
    // "HD\SPEED"; setting it also sets the tracking gains from it.
    virtual double GetHeadSpeed() = 0;
    virtual void SetHeadSpeed(double speed) = 0;
    // The digital zoom's magnification (1.0: none).
    virtual float GetDigitalZoomFactor() = 0;
    // The zoom manager's limits; setting them applies them to the manager (disabling returns the
    // zoom to 100) and stores them in "Zoom\Max", "Zoom\Min", "Zoom\Home" and "Zoom\Enabled".
    virtual RemoteZoomSettings GetZoomSettings() = 0;
    virtual void SetZoomSettings(const RemoteZoomSettings& settings) = 0;
    // Options by their registered names ("Surveillance\GuardTour\Pos").
    virtual DWORD GetSettingDWord(const char* path) = 0;
    virtual void SetSettingDWord(const char* path, DWORD value) = 0;
    virtual std::string GetSettingString(const char* path) = 0;
    virtual void SetSettingString(const char* path, const std::string& value) = 0;
    virtual IGuardTourControl& GetGuardTour() = 0;
    virtual void ArmGuardTourTimeout() = 0;

    // Pictures of the click moves. The camera is not open, or a frame copy is under way.
    virtual bool IsCameraBusy() = 0;
    // "HttpSvr\Home" as a local folder, without a trailing "/".
    virtual std::string GetWebRoot() = 0;
    // Copies the current frame under the frame lock (waits up to its 5 s) and, for a non-empty
    // path, writes it there as a colour JPEG of quality 75 before the lock goes. -1 without a frame,
    // 0 done, 1 the file could not be written.
    virtual int CaptureFramePicture(const std::string& path) = 0;
};
