#pragma once
// The grid cell of a camera reached over HTTP: it logs in to the camera host, fetches one frame at a
// time at the host's frame rate, shows pan, tilt and zoom, and moves, zooms and tracks with the
// host's head. All network work runs on the cell's worker thread, one request at a time; results
// come back to the cell's window as WM_CELL_WORKER_DONE. The worker also decodes each frame at the
// size the cell draws it (CFrameDecoder); the GUI thread takes the picture under the frame lock and
// copies it to the screen.
//
// Waits: the teardown shuts the worker's running request and waits at most 10 s for the worker
// (only a name lookup or a connect can hold it that long; a decode ends within milliseconds); a
// worker still running after that is left to finish on its own, holding only state it shares with
// nobody but the cell.

#include "panel/CellWorker.h"
#include "panel/FrameDecoder.h"
#include "panel/RLBaseWnd.h"
#include "panel/ViewpointsDlg.h"
#include "panel/VoIpSocket.h"
#include "panel/VoiceCall.h"
#include "platform/MessageWindow.h"

#include <QImage>
#include <QMenu>
#include <QUrl>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class CBuddyWnd : public CRLBaseWnd {
public:
    static constexpr UINT kWorkerDone = CellWorkerShared::kWorkerDone;
    static constexpr UINT kMoveToViewpoint = WM_CELL_MOVE_TO_VIEWPOINT;
    static constexpr UINT kTalkSwitched = WM_CHECK_BUTTON;
    static constexpr UINT kVoiceSocket = WM_CELL_VOICE_SOCKET;
    static constexpr int kFrameBufferSize = 955500;
    // A frame cut short is dropped (the last picture stays); this many in a row log the cell out.
    static constexpr int kMaxCutFramesInARow = 3;
    enum { kFrameTimer = 0, kStatusTimer = 1, kRetryTimer = 2 };

    // voice: the panel's voice-call object, null when there is none (talk then not allowed).
    CBuddyWnd(QWidget* parent, const QRect& rect, const QString& name, const std::string& address, int port,
              const std::string& user, const std::string& password, int cellId, bool controlsHidden,
              IVoiceCall* voice = nullptr);
    ~CBuddyWnd() override;

    // After the connection dialog: 1 when the cell is to be made again with these values; else 0,
    // and a cell not logged in logs in at once, ending a retry's wait (not while a login is under way).
    int UpdateConnection(const QString& name, const std::string& address, int port, const std::string& user,
                         const std::string& password);
    void SetFrameHidden(BOOL hidden) override;
    void EnableVoiceButton(BOOL allowed) override;
    void SetTalking(BOOL on) override;
    // "gridvue_buddy_wnd_id=" and the cell id: the call's name at the voice-call service.
    std::u16string CallTag() const;
    void DestroyAllResources();

    HWND Id() const { return m_window.Id(); }
    // The connection as the cell was made with it (the record's values).
    const std::string& UserName() const { return m_user; }
    const std::string& Password() const { return m_password; }
    const std::string& HostAddress() const { return m_givenHost; }
    const std::string& RemoteAccessAddress() const { return m_remoteAccess; }
    int Port() const { return m_port; }
    const QString& StatusText() const { return m_statusText; }
    bool LoggedIn() const { return m_loggedIn; }
    int FramePeriod() const { return m_framePeriod; }
    std::int64_t RetryTime() const { return m_retryTime; }
    bool TalkAllowed() const { return m_talkAllowed; }
    bool TalkButtonEnabled() const { return m_talkButtonEnabled; }
    // Decoded frames the cell has taken in for painting.
    int DecodeCount() const { return m_decodes; }
    int StatusCount() const { return m_statuses; }
    QRect ImageRect() const { return m_imageRect; }
    // The last frame's own pixel size (empty before the first).
    QSize FrameSize() const { return m_frameSize; }

    // User actions. The camera's moves take a positive x as a turn of the view to the left and a
    // positive y as one down, as its own arrow keys and a click in the picture move it.
    void PanLeft() { Act(10, 0, m_zoom, 5, CellCommand::Pan); }
    void PanRight() { Act(-10, 0, m_zoom, 5, CellCommand::Pan); }
    void TiltUp() { Act(0, -10, m_zoom, 5, CellCommand::Tilt); }
    void TiltDown() { Act(0, 10, m_zoom, 5, CellCommand::Tilt); }
    void Home() { Act(0, 0, m_zoom, 0, CellCommand::Home); }
    void ZoomTo100() { Act(m_params.x, m_params.y, 100, 1, CellCommand::Zoom); }
    void ZoomIn() { Act(m_params.x, m_params.y, m_zoom + 10, 1, CellCommand::Zoom); }
    void ZoomOut() { Act(m_params.x, m_params.y, m_zoom - 10, 1, CellCommand::Zoom); }
    void MoveToViewpoint(int pan, int tilt) { Act(pan, tilt, m_zoom, 5, CellCommand::MoveTo); }
    void Track(int mode);
    // The viewpoint button and "Guard Tour": home when the host has at most one viewpoint, else the
    // viewpoint dialog.
    void GuardTour();
    CViewpointsDlg* ViewpointsDialog() const { return m_viewpointsDlg.get(); }
    // "Software Settings": the host's tuner page, the user id as a query value.
    QUrl SoftwareSettingsUrl() const;
    void OpenSoftwareSettings();
    // Menu 209 "Remote Menu" with its items enabled and checked as the cell stands; each action's
    // data is its command id.
    std::unique_ptr<QMenu> BuildMenu();
    void OnMenuCommand(int id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    using Params = CellParams;
    // What the worker and the cell share; the worker keeps it alive as long as it runs.
    struct Shared : CellWorkerShared {
        Shared() { talkButton = -1; }
        std::mutex frameLock; // the frame buffer, the area and the decoded picture
        std::vector<char> frame = std::vector<char>(kFrameBufferSize);
        int frameLength = 0;
        QSize area;        // the cell's video area as of the last frame command
        QImage picture;    // the last frame decoded for that area; null when it was no picture
        QSize pictureSize; // the last frame's own size
        QImage spare;      // the picture handed over before; the GUI thread may still hold it
        std::uint64_t frameSerial = 0;
        CFrameDecoder decoder; // the worker's alone
        // The protocol's fields as the last command left them, copied under the lock: the cell
        // reads these, never the protocol object the worker writes.
        struct Snapshot {
            std::string host, errorMessage, userId;
            int frameRate = 0, track = 0, admin = 0, trackingMode = 0;
        } snapshot;
        int trackingRequest = -1; // set by the cell, applied by the worker before a tracking command

    protected:
        void Taken() override;
        int FetchFrame() override;
        void Ran() override;
    };

    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // A finished command: what the worker left is taken in, then the command's own handler runs.
    void OnWorkerDone(CellCommand code, int result);
    void OnNoReply();
    void OnLoginDone(CellCommand code, int result);
    void OnStatusDone(int talkButton, int talkToMe);
    bool OnFrameDone(int result);
    void OnTalkDisabled() override;
    void OnTalkRequest(int talkToMe) override;
    void OnTimer(UINT_PTR id);
    void PostCommand(CellCommand code);
    // The worker waits for a command and the cell has heard the end of the last one: a command
    // posted now is the only one out.
    bool WorkerIdle();
    // A new connection: the guest login that starts it; a retry's wait ends.
    void Connect();
    void Act(int x, int y, int zoom, int step, CellCommand code);
    // Logged out until the retry time: no timer but the retry's, no command kept for later, and
    // the last picture not drawn again before a fresh frame.
    void StartRetry(std::int64_t seconds);
    std::string HostText() const;

    platform::CMessageWindow m_window;
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
    std::thread m_worker;
    bool m_controlsHidden = false;
    std::string m_user, m_password;
    Params m_params;
    std::optional<CellCommand> m_pending;
    bool m_commandOut = false; // a command posted whose end the cell has not heard yet
    bool m_loggedIn = false;
    QString m_statusText;
    // Connections left before the long wait; back to 3 when a frame came (a status reply, while hidden).
    int m_attempts = 3;
    bool m_answered = false; // the host answered this connection's login
    std::int64_t m_retryTime = 0;
    int m_lastFrameRate = -1;
    int m_framePeriod = 0;
    int m_cutFrames = 0; // frames cut short in a row
    bool m_controlsCreated = false;
    bool m_talkAllowed = false, m_talkButtonEnabled = false, m_talking = false;
    bool m_voiceEnabled = false; // sent with every status request
    bool m_expandVideo = true;
    std::vector<CViewPoint> m_viewpoints;
    // The last frame as the worker decoded it; paints draw it.
    QImage m_image;
    QSize m_frameSize;
    std::uint64_t m_imageSerial = 0;
    int m_decodes = 0;
    int m_statuses = 0; // status replies taken in
    QRect m_imageRect;
    bool m_destroyed = false;
    std::unique_ptr<CViewpointsDlg> m_viewpointsDlg;
    Shared::Snapshot m_state; // the protocol's fields as of the last finished command
    int m_port = 0;
    std::string m_remoteAccess;
    std::string m_givenHost;
    // Voice talk: the talk button's switch (WM_CHECK_BUTTON, wParam 0 on, 1 off) and the requests' socket.
    void StartTalk();
    void StopTalk();
    void OnVoiceSocket(WPARAM wParam, LPARAM lParam);
    CVoIpSocket m_voip;
    void CreateControls();
    void LayoutControls();
    void OnButton(int id);
};
