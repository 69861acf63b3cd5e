#pragma once
// What the settings pages ask of the camera's main window: its window (the camera page opens and
// closes the camera with the registered message CAMERA_FINISH), its settings tree, a restart of the
// servers after a port change, the list of capture sizes the camera page offers, the archives, the
// tracking switch and the alarm senders' image helpers, and the schedule host of the pages'
// schedule buttons. The pages call it on the GUI thread; the remote access page's port worker
// (CPopulateAvailableHttpPortsThread) calls FindFreePort and IsPortInUse from its own thread, so
// those two touch nothing that the GUI thread changes unguarded.

#include "platform/DriveKey.h"
#include "platform/WinTypes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One selectable capture size: what the driver delivers and what the program shows and grabs.
struct SettingsVideoSize {
    int captureWidth = 0;
    int captureHeight = 0;
    int displayWidth = 0;
    int displayHeight = 0;
};

class CCapvid;
class CPTZCrossbar;
class QWidget;
class CSettings;
class CTiltrax;
class IScheduleHost;

class ISettingsHost {
public:
    virtual ~ISettingsHost() = default;

    // The main window, to which CAMERA_FINISH goes.
    virtual HWND GetMainWindowId() const = 0;
    // Starts or restarts the HTTP server and the command socket; TRUE when the HTTP server listens on
    // the stored port. When it cannot listen on a new port, the servers stay where they listen and
    // the stored ports are put back.
    virtual BOOL StartServers() = 0;
    // The camera's sizes, largest first.
    virtual std::vector<SettingsVideoSize> GetVideoSizeList() const = 0;
    // The megabytes an image archive takes (1 the motion archive, 0 the stillness archive), and
    // whether both archives are one folder; the capture page shows what they take together.
    virtual std::uint64_t GetArchiveSizeMB(int archive) = 0;
    virtual BOOL IsSameArchiveDirectory() = 0;

    // The camera's settings tree (null when it has none); pages read and write their sections.
    virtual CSettings* GetSettings() = 0;
    // The scheduler and window of the pages' schedule buttons (null: the buttons open nothing).
    virtual IScheduleHost* GetScheduleHost() = 0;
    // The address the camera publishes (chosen when the sheet opens).
    virtual std::string GetPublishedAddress() const = 0;
    // Switches the tracking engine on (1) or off (0).
    virtual int EnableTracking(int on) = 0;
    // The motion threshold the running detection uses, at once.
    virtual void SetDetectionThreshold(int threshold) = 0;
    // Starts (or keeps) the stillness capture thread when on, else pauses it.
    virtual void RunSurveillanceThread(DWORD on) = 0;
    // Reopens the current hour's archive of a kind (0 motion, 1 stillness) in its stored folder.
    virtual int OpenSurveillanceArchive(int kind) = 0;
    // Up to count frames as JPEG files; paths joins them with ";". The number written.
    virtual int SaveAlarmSnapshot(int count, std::string& paths) = 0;
    // Free and total bytes of the file system that holds path; false when they cannot be read.
    // The system's answer unless a host (a test's) answers otherwise.
    virtual bool DriveSpace(const std::string& path, std::uint64_t& freeBytes, std::uint64_t& totalBytes);
    // Takes count images and uploads them; the number stored on the server.
    virtual int FtpUploadFile(const std::string& server, const std::string& user, const std::string& password,
                              const std::string& folder, BOOL passive, BOOL nameAsTime, int count) = 0;

    // The program's head client and zoom manager (null when there is none); the head and zoom
    // pages use them on the GUI thread.
    virtual CTiltrax* GetTiltrax() { return nullptr; }
    virtual CPTZCrossbar* GetPTZCrossbar() { return nullptr; }
    // Shows the address in the tuner window (the browser).
    virtual void ShowTunerDialog(const std::string& address) { (void)address; }
    // TRUE when a TCP connection to host and port succeeds.
    virtual BOOL IsPortInUse(const std::string& host, int port) {
        (void)host;
        (void)port;
        return FALSE;
    }
    // The next port proposal after previous (9000 for 0), clear of the listed ports.
    virtual int FindFreePort(int previous) { return previous <= 0 ? 9000 : previous + 10; }
    // The installation identifier of the account store, braces and dashes included; false when the
    // store cannot be read.
    virtual bool GetInstallationId(std::string& id) {
        (void)id;
        return false;
    }
    // Reports the listing flag to the maker's directory; TRUE when listed.
    virtual BOOL CheckPublicListing(const std::function<bool()>& cancelled) {
        (void)cancelled;
        return FALSE;
    }
    // Starts (1) or stops (0) publishing the camera to the public camera directory.
    virtual int EnableOnlineListing(int on) {
        (void)on;
        return 0;
    }
    // The maker's directory host ("host" or "host:port") of the free address.
    virtual std::string GetDirectoryHost() const { return "127.0.0.1"; }
    // The live cams thumbnails in the web root: kept copies, a fresh capture (the paths of
    // "thumbnail.jpg" and "thumbnail32.jpg", the frame's header), and the exchange back.
    virtual BOOL BackupLiveCamThumbnails() { return FALSE; }
    virtual BOOL CaptureLiveCamThumbnails(std::string* path, std::string* path32, BITMAPINFOHEADER* header) {
        (void)path;
        (void)path32;
        (void)header;
        return FALSE;
    }
    virtual BOOL UndoLiveCamThumbnails() { return FALSE; }
    // The camera in use: its capture object (null when closed), whether its video runs, its frame
    // rate, its video size again (-1: the current one), and the device's own dialogs.
    virtual CCapvid* GetCapvid() const { return nullptr; }
    virtual BOOL IsVideoReady() const { return FALSE; }
    virtual void SFCSetFrameRate(int framesPerSecond) { (void)framesPerSecond; }
    virtual int SetVideoSize(int index) {
        (void)index;
        return 0;
    }
    virtual void ShowVideoSourceDialog(QWidget* owner) { (void)owner; }
    virtual void ShowCrossbarDialog(int unused) { (void)unused; }
    virtual void ShowTVTunerDialog(int unused) { (void)unused; }
    // Where the system information is read: the root of the files below which /proc and os-release
    // lie, and the mount table whose local file systems are the drives.
    virtual const std::string& GetSystemRoot() const {
        static const std::string machine = "/";
        return machine;
    }
    virtual std::vector<platform::MountedFileSystem> GetMountedFileSystems() {
        return platform::MountedFileSystems();
    }
    // Runs edit under the port mutex that every camera takes to change the shared lists of used
    // ports; false (edit not run) when the mutex was not had within its bound (5 s).
    virtual bool EditPortLists(const std::function<void()>& edit) {
        edit();
        return true;
    }
};

// The capture page's "%d MB": the motion archive, and the stillness archive unless it is the same
// folder.
std::string ArchiveSizeText(ISettingsHost& host);

// Sends CAMERA_FINISH to the host's main window (wParam 1 opens the configured camera afresh, 0
// closes it; lParam 1 keeps the configured device on close, 0 resets it to "NO_CAMERA") and
// returns its answer: 0, or the code of a failed open. Called on the main window's thread, so the
// main window handles it at once.
LRESULT SendCameraFinish(ISettingsHost& host, WPARAM open, LPARAM keep);
