#pragma once
// The work that the main window's timers and its relations reader hand to features of the window
// that live in files of their own: tracking and the camera's automatic mode, the guard tour, the
// motion and alarm checks, the status check, the end of an A/V clip, the live image of the remote
// requests and the FTP uploads. CTransparentWnd implements every operation; tests put a recorder in
// its place with CTransparentWnd::SetFeatures, so that the timer table is seen to call each one as
// it should.

#include "platform/WinTypes.h"

#include <string>

class CFTPThread;

class IMainWindowFeatures {
public:
    virtual ~IMainWindowFeatures() = default;

    // Tracking: whether it runs, switching it, and the camera's full-automatic mode.
    virtual BOOL IsTracking() const = 0;
    virtual int EnableTracking(int on) = 0;
    virtual void SFCSetFullAuto(int on) = 0;
    // The guard tour goes on after its stillness time-out.
    virtual void ResumeGuardTour() = 0;
    // The motion and alarm check (every 100 ms while motion tracking runs).
    virtual void CheckMotionAlarms() = 0;
    // The free-space watch (every 10 s).
    virtual void CheckStatus() = 0;
    // The motion capture writes frames now; a master's status byte in the relations table says so.
    virtual BOOL IsMotionCaptureActive() = 0;
    // The end of an A/V clip: the recording window closes, then the report.
    virtual void CloseRecordingDialog() = 0;
    virtual LRESULT OnCaptureFinished(WPARAM wParam, LPARAM lParam) = 0;
    // A live image as a remote user would get it: 0 when it was made, the reply text naming it
    // ("Filename=<name>&..."); the last argument is not used.
    virtual int HTTPImageRequest(const std::string& user, const std::string& address, std::string& reply,
                                 int fullSize, int unused) = 0;
    // Starts the upload of an FTP publishing job on its thread (image, then pages); FALSE when it
    // could not start.
    virtual BOOL StartFtpUpload(CFTPThread& job) = 0;
    // Frees the sessions of remote users that went idle.
    virtual void ExpireSessions() = 0;
};
