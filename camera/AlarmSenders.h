#pragma once
// CAlarmSenders: the motion alarms and the disk space watch. The alarm half of the 100 ms motion
// check (each alarm's setting and schedule gate, the episode rules of CMotionAlarms), the sound
// alarm, the e-mail, pager and FTP alarm senders with their busy flags and snapshots, and the
// warning shown while an archive's drive stays short of space.
//
// Threads: the GUI thread runs the checks and starts the senders; each sender runs on a detached
// thread of its own. A sender first reads its settings and takes its snapshots from the window's
// parts (the window part), then sends what it copied. The object is held by a shared_ptr and each
// sender holds it too, so a sender that outlives the window touches only this object. Every
// touch of the window's parts (settings, frames) happens under m_windowLink, which Stop cuts: after
// Stop a sender finds no window and ends its window part. The camera's instance name is handed to
// the object when it is made.
// The destructor checks that Stop ran.

#include "camera/FrameSource.h"
#include "camera/MotionAlarms.h"
#include "platform/WinTypes.h"
#include "recording/AlarmGate.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

class CNoSpaceDlg;
class CScheduleGates;
class CWindowSettings;
class QWidget;
struct LocalTime;

class CAlarmSenders : public std::enable_shared_from_this<CAlarmSenders> {
public:
    // What the watch asks of the window it runs in, each at the time of use (GUI thread).
    struct Window {
        // The free-space check of an archive (1 stillness, 0 motion), which also opens or closes
        // that archive's writing: TRUE when its drive has room.
        std::function<BOOL(int archive)> checkDiskSpace;
        // The widget the disk space warning is shown over.
        std::function<QWidget*()> dialogParent;
    };
    // The program's end waits this long for the snapshots of the senders under way.
    static constexpr int kSnapshotWaitMs = 10000;

    // settings, gates and frames belong to the window: they are touched only until Stop.
    // instanceName: the camera's name, which the snapshots' names carry.
    CAlarmSenders(const CWindowSettings& settings, const CScheduleGates& gates, IFrameSource& frames,
                  std::string instanceName, Window window);
    ~CAlarmSenders();
    CAlarmSenders(const CAlarmSenders&) = delete;
    CAlarmSenders& operator=(const CAlarmSenders&) = delete;

    // Program end: alarms already sending finish on their own, no new one starts, the busy flags
    // stop (waiters give up) and the abort flag ends an FTP upload and a pager call. Waits at most
    // timeoutMs for the senders still in their window part, then cuts them off from the window,
    // which waits for the one snapshot each may be writing (a frame read, whose wait for the frame
    // lock is bounded by CFrameAccess::kLockWaitMs, and one JPEG file). No sender touches the
    // window after this returns. false when a sender was still in its window part at the bound.
    // Later calls do nothing and return true. GUI thread.
    bool Stop(int timeoutMs);

    // The alarm half of the motion check: poll carries the tracker's part; each alarm's setting and
    // gate are read here. Raises the alarms that are due (the sound at once, the others on a sender
    // thread each) and returns the actions for the tracking, which the window carries out.
    CMotionAlarms::Actions CheckMotionAlarms(CMotionAlarms::Poll poll);
    // The 10-second disk space watch: both archives' checks, and the warning on the third failed
    // check in a row, gone at the first good one.
    void CheckStatus();
    // The warning closed (program end).
    void CloseNoSpaceDialog();
    bool IsNoSpaceDialogShown() const { return m_noSpaceDlg != nullptr; }
    int LowSpaceCount() const { return m_lowSpaceCount; }

    // Writes up to count frames (three tries each) as JPEG files into the web root's temp folder;
    // paths joins their paths with ";". The number written.
    int SaveAlarmSnapshot(int count, std::string& paths);
    // The same with the FTP alarm's names; every path is followed by ";".
    int SaveFtpAlarmImages(int count, BOOL nameAsTime, std::string& paths);
    // Snapshots stored on the server; 0 when none was written or the login or folder failed.
    int FtpUploadFile(const std::string& server, const std::string& user, const std::string& password,
                      const std::string& folder, BOOL passive, BOOL nameAsTime, int count);
    // One alarm's whole sending on the calling thread; 1 when it did its work, 0 when it gave up
    // (the FTP alarm: the snapshots stored).
    int EmailAlarmThread();
    int PagerAlarmThread();
    int FtpAlarmThread();

    CAlarmGate& EmailGate() { return m_emailGate; }
    CAlarmGate& PagerGate() { return m_pagerGate; }
    CAlarmGate& FtpGate() { return m_ftpGate; }

private:
    // An alarm's sending after its window part: it touches only what it copied and this object.
    // Empty when the alarm was dropped.
    using AlarmSending = std::function<int()>;
    AlarmSending PrepareEmailAlarm();
    AlarmSending PreparePagerAlarm();
    AlarmSending PrepareFtpAlarm();
    bool StartAlarmThread(AlarmSending (CAlarmSenders::*prepare)());
    void LeaveWindowPart();
    void PlayAlarmSound();
    // Runs touch() under the window link: false, without running it, once Stop cut the link.
    bool WithWindow(const std::function<void()>& touch);
    // The frame writer of both snapshot kinds: up to count JPEGs into the temp folder, named by
    // name(index, now, instance); the paths written. Each file is written from a frame of its own,
    // without the frame lock.
    std::vector<std::string> SaveAlarmFrames(
        int count,
        const std::function<std::string(int index, const LocalTime& now, const std::string& instance)>& name);
    bool SaveAlarmFrame(const std::string& path);

    const CWindowSettings& m_settings;
    const CScheduleGates& m_gates;
    CFrameReader m_frames;
    const std::string m_instanceName;
    const Window m_window;

    CMotionAlarms m_motionAlarms;
    // One sending of each kind at a time; the abort flag ends the transfers at the program's end.
    CAlarmGate m_emailGate;
    CAlarmGate m_pagerGate;
    CAlarmGate m_ftpGate;
    std::atomic<bool> m_abort{false};
    // The senders still in their window part, and the end of the program's alarms.
    std::mutex m_threadsMutex;
    std::condition_variable m_threadsDone;
    int m_threadsInWindowPart = 0;
    bool m_stopped = false;
    // Held shared by every touch of the window's parts, exclusively by Stop's cut.
    std::shared_mutex m_windowLink;
    bool m_windowCut = false;
    CNoSpaceDlg* m_noSpaceDlg = nullptr;
    int m_lowSpaceCount = 0;
};
