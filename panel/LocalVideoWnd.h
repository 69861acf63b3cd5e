#pragma once
// The grid cell of a local camera: it starts one `lumivue` with its own window as the parent
// ("ini=<name>.ini ph=<cell window id>", from the panel's folder), shows the camera's display window
// inside itself (X11), exchanges panel command blocks with the camera, hands the camera's rights
// requests to the main window (WM_APP+9, which the rights gate answers), and talks to the camera's
// own web server over HTTP on a worker thread (login, viewpoints, status every second, moves and
// zooms). At the end it asks the camera to close (code 8) and kills it after 20 s.
//
// A camera that ends without being asked (a crash, a kill) is started again as at first, at most
// kMaxRestarts times within kRestartWindowMs on the suite's clock; the cell says that it ended, with
// its exit status, and leaves that standing once the restarts are used up. A camera whose user quit
// it (it says so with code 21 before it ends) ended as asked: it is not started again, and the cell
// says so.
//
// Who may send: a block counts only when the process that really sent it (MessageSenderPid) is the
// cell's own child and wParam is a window of that process (after code 0: the camera window); a code
// 0 must name a window of that process. A rights request (code 15) is taken from any process of the
// data root (the player asks too, with wParam 0): it only makes the panel ask a person.
//
// Waits: blocks to the camera wait at most their time-out (500 ms; 100 ms for codes 16 and 19);
// StopCamera at most 500 ms for code 8, 5 s for the GUI thread to hand the display window back and
// 20 s for the process, then kills it; the teardown at most 10 s for the worker (only a lookup or
// a connect can hold it that long), which then finishes on its own.

#include "common/PanelCommandBlock.h"
#include "panel/CellWorker.h"
#include "panel/RLBaseWnd.h"
#include "panel/ViewpointsDlg.h"
#include "panel/VoIpSocket.h"
#include "panel/VoiceCall.h"
#include "platform/EmbeddedWindow.h"
#include "platform/MessageWindow.h"
#include "platform/Process.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class CLayout;
class QSocketNotifier;

class CLocalVideoWnd : public CRLBaseWnd {
public:
    static constexpr UINT kWorkerDone = CellWorkerShared::kWorkerDone;
    static constexpr UINT kMoveToViewpoint = WM_CELL_MOVE_TO_VIEWPOINT;
    static constexpr UINT kStartCamera = WM_CELL_START_CAMERA;
    static constexpr UINT kOpenCameraSettings = WM_CELL_OPEN_CAMERA_SETTINGS;
    static constexpr UINT kTalkSwitched = WM_CHECK_BUTTON;
    static constexpr UINT kVoiceSocket = WM_CELL_VOICE_SOCKET;
    static constexpr UINT kStopWaitMs = 20000;
    static constexpr UINT kReleaseWaitMs = 5000;
    enum { kStatusTimer = 1 };
    static constexpr int kMaxRestarts = 3;
    static constexpr std::int64_t kRestartWindowMs = 10 * 60 * 1000;

    // program: the camera program's path; iniName: the normalised name (the "ini=" stem).
    CLocalVideoWnd(CLayout* layout, QWidget* parent, const QRect& rect, const QString& name, int port,
                   const std::string& program, const std::string& iniName, int cellId, bool frameHidden,
                   const std::string& password, IVoiceCall* voice = nullptr);
    ~CLocalVideoWnd() override;

    HWND Id() const { return m_window.Id(); }

    // Starts the camera once (a later call after a start does nothing); FALSE when it cannot start.
    BOOL LaunchCamera();
    // Code 8, the display window handed back to the root window, the process waited for up to 20 s
    // and killed after. Any thread (the shutdown's stop thread); TRUE.
    BOOL StopCamera();
    BOOL SendResetFullScreen();
    void SetFrameHidden(BOOL hidden) override;
    void EnableVoiceButton(BOOL allowed) override;
    void SetTalking(BOOL on) override;

    // Head requests (the latest one wins while the worker is busy).
    void MoveTo(int pan, int tilt);
    void MoveHome();
    void Zoom(int value, bool absolute);

    std::int32_t ChildPid() const { return m_childPid.load(); }
    HWND CameraWindow() const { return m_cameraWindow; }
    HWND VideoWindow() const { return m_videoWindow; }
    bool IsVideoEmbedded() const { return m_embedded.IsEmbedded(); }
    bool ZoomUsable() const { return m_zoomUsable; }
    bool StatusTimerRunning() const { return m_statusTimer; }
    int CameraPort() const;
    const std::string& IniName() const { return m_iniName; }
    const std::string& Program() const { return m_program; }
    const QString& LastBalloon() const { return m_lastBalloon; }
    // What the cell says of a camera that ended unasked (empty while none did, or once the camera
    // started again has greeted).
    const QString& EndText() const { return m_endText; }
    int Pending() const { return m_pending ? static_cast<int>(*m_pending) : -1; }
    int RequestedZoom() const { return m_params.zoom; }
    // The record's relations: a slave of a master camera, or a master with these slaves.
    bool IsSlave() const { return m_isSlave; }
    void SetSlave(bool slave) { m_isSlave = slave; }
    const std::vector<std::string>& Slaves() const { return m_slaves; }
    void SetSlaves(const std::vector<std::string>& slaves) { m_slaves = slaves; }

    // The worker's commands as they finished (command, result), for tests.
    const std::vector<std::pair<CellCommand, int>>& Finished() const { return m_finished; }

protected:
    // Code 15: the camera (or the player) asks for rights; the gate answers later by an event.
    virtual void OnRightsRequest(const std::string& text);
    // The talk button (WM_CHECK_BUTTON: wParam 0 on, 1 off) and the voice request socket.
    virtual void OnVoiceCall(WPARAM wParam);
    virtual void OnVoiceReply(WPARAM wParam, LPARAM lParam);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    using Params = CellParams;
    struct Shared : CellWorkerShared {
        int port = 0; // as the camera's code 3 last said

    protected:
        // The camera's port as its code 3 last said.
        void Taken() override { talk->m_port = port; }
    };

    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnCopyData(WPARAM wParam, const COPYDATASTRUCT* data);
    LRESULT SendBlock(PanelCode code, const void* text, std::size_t size, UINT timeoutMs);
    // A finished command: what the worker left is taken in, then the command's own handler runs.
    void OnWorkerResult(CellCommand code, int result);
    void OnLoginDone(CellCommand code, int result);
    void OnStatusDone(int talkButton, int talkToMe);
    void OnTimer(UINT_PTR id);
    void StartWorker();
    void StopWorker();
    void PostCommand(CellCommand code);
    void Request(const Params& params, CellCommand code);
    void CreateCaptionControls();
    void LayoutCaption();
    void OnButton(int id);
    void ReleaseVideo();
    void FitVideo();
    // Starts the camera's process and watches its end (the process lock held).
    bool StartProcess();
    void OnCameraEnded();

    CLayout* m_layout;
    std::string m_program;
    std::string m_iniName;
    std::string m_password;
    CVoIpSocket m_voip;
    platform::CMessageWindow m_window;
    std::mutex m_processLock; // the process object: the GUI thread starts, the stop thread stops
    platform::CProcess m_process;
    std::atomic<std::int32_t> m_childPid{0};
    bool m_started = false;
    bool m_stopAsked = false; // under the process lock
    // When the camera was started again after unasked ends (the suite's clock, GUI thread).
    std::deque<std::int64_t> m_restarts;
    bool m_loginAgain = false;
    // The running camera said its user quit it (GUI thread).
    bool m_userQuit = false;
    QString m_endText;
    // Watches the camera's end, to collect it at once (GUI thread; a copy of its pid descriptor).
    int m_endFd = -1;
    QSocketNotifier* m_endWatch = nullptr;
    std::atomic<HWND> m_cameraWindow{0};
    HWND m_videoWindow = 0;
    platform::CEmbeddedWindow m_embedded;
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
    std::thread m_worker;
    Params m_params;
    std::optional<CellCommand> m_pending;
    bool m_statusTimer = false;
    bool m_voiceEnabled = false;
    std::vector<CViewPoint> m_viewpoints;
    bool m_zoomUsable = false;
    bool m_controlsCreated = false;
    std::unique_ptr<CViewpointsDlg> m_viewpointsDlg;
    QString m_lastBalloon;
    std::vector<std::pair<CellCommand, int>> m_finished;
    bool m_destroyed = false;
    bool m_isSlave = false;
    std::vector<std::string> m_slaves;
};
