// The end of the main window: shutdown in its fixed order, quit, close, and the temporary files.
#include "camera/TransparentWnd.h"

#include "camera/AlarmSenders.h"
#include "camera/ClipRecorder.h"
#include "camera/FtpPublishing.h"
#include "camera/GuardTourFeature.h"
#include "camera/HelpDlg.h"
#include "camera/LiveImages.h"
#include "camera/SurveillanceCapture.h"
#include "common/JpegFile.h"
#include "common/Settings.h"
#include "common/SkeyraLog.h"
#include "recording/ImageArchive.h"

#include <QCoreApplication>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fnmatch.h>

namespace {

// The steps of the shutdown go to the debugger output, which is standard error here.
void DebugOutput(const char* text) {
    std::fputs(text, stderr);
    std::fflush(stderr);
}

} // namespace

std::string CTransparentWnd::TempFolder() const {
    return m_windowSettings.TempFolder();
}

void CTransparentWnd::ClearTempFiles(const std::string& pattern) {
    // By full paths: the working folder of a process with threads is nobody's to change.
    std::error_code error;
    std::filesystem::directory_iterator it(TempFolder(), error), end;
    for (; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (it->is_regular_file(error) && fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0) {
            std::error_code ignored;
            std::filesystem::remove(it->path(), ignored);
        }
    }
}

void CTransparentWnd::Shutdown() {
    if (m_shutdownDone)
        return;
    m_shutdownDone = true;
    g_shutdownFlag = true;
    // The alarm threads' snapshots end before anything they read goes; their sending goes on alone.
    if (!m_alarms->Stop(CAlarmSenders::kSnapshotWaitMs))
        DebugOutput("alarm snapshots still running\n");
    m_ftp->Stop();
    m_alarms->CloseNoSpaceDialog();
    m_surveillance->StopMotionCaptureThread();
    m_presence->JoinBackgroundThreads();

    StopKeptTimer("Job Manager Timer");
    StopKeptTimer("FULLAUTO_TIMER");
    StopKeptTimer("CAPTURE TIME LIMIT");
    m_tour->Stop();
    // The stillness thread: no tick calls the capture after this, whether it ends in time or is let go.
    m_surveillance->Stop();
    m_presence->Stop();
    StopKeptTimer("TRACKINGTIMEOUT_TIMER");
    StopKeptTimer("CHECK_STATUS_TIMER");
    StopKeptTimer("MOTION_TIMEEVENT_TIMER");
    DebugOutput("quit now\n");
    DebugOutput("create reglogout thread\n");
    StopKeptTimer("CAPTURE TIME LIMIT");
    DebugOutput("kill timers\n");
    m_timers.Stop();

    m_servers->Stop();
    // The live images' encoders end with the servers (their waiting requests close unanswered).
    m_liveImages->Stop();
    DebugOutput("services stoped\n");
    DebugOutput("tray deleted\n");
    DebugOutput("couninitialize\n");
    if (m_helpDlg)
        delete m_helpDlg.data();
    DebugOutput("close browsers\n");

    ClearTempFiles("*.jpg");
    ClearTempFiles("*.txt");
    ClearTempFiles("*.tmp");
    DebugOutput("remove temp files\n");
    m_clips->Stop();
    DebugOutput("stop capturing\n");
    DebugOutput("delete m_pSlider, m_pAVIFile\n");

    OnCameraFinish(0, 1);
    m_camera->Stop();
    m_comStarted = 0;
    DebugOutput("couninitialize\n");

    LogLine("*****************Skeyra Closed*****************" + CSkeyraLog::TimeText(std::time(nullptr)));
    DebugOutput("log\n");

    for (CImageArchive* archive : {&StillnessArchive(), &MotionArchive()}) {
        if (archive->HasFrames()) {
            archive->CloseData();
            archive->CloseIndex();
        }
    }
    DebugOutput("close surveillance files\n");
    DebugOutput("quit end\n");
    JpegFile::FreeBuffers();
}

void CTransparentWnd::Quit() {
    Shutdown();
    m_sessions->Stop();
    m_quitRequested = true;
    QCoreApplication::exit(0);
}

LRESULT CTransparentWnd::OnClose(WPARAM, LPARAM) {
    SaveHeadSettings();
    Quit();
    return 0;
}
