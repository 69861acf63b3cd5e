/*
 * Runs one local camera program per cell, shows its video window inside the cell, and drives the
 * camera over two channels. LaunchCamera starts the process with this cell's message window id.
 * The camera's WM_COPYDATA blocks reach OnCopyData through OnMessage, which keeps only those the
 * cell's own child sent. Its greeting names the window to embed, and its port block starts the
 * worker thread. Worker results come back as kWorkerDone and chain login, viewpoints and status,
 * after which a one-second timer keeps polling. The process object is shared with the stop thread
 * under m_processLock, and the worker's data under m_shared->lock.
 */
#include "panel/LocalVideoWnd.h"

#include "common/Clock.h"
#include "common/PanelCommandBlock.h"
#include "common/RightsRequest.h"
#include "panel/CameraRecords.h"
#include "panel/Layout.h"
#include "panel/MyButton.h"
#include "panel/MyCheckButton.h"
#include "panel/PanelMessages.h"
#include "panel/TextWnd.h"
#include "platform/MessageBox.h"

#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QSocketNotifier>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <unistd.h>

namespace {

// A "%d" number of a block's text, read in the C manner: leading digits only.
int TextNumber(const std::string& text) {
    // Example: " -42x" gives -42. A run of digits that passes 0x7FFFFFFF gives 0 rather than a
    // wrapped value, so the check must come before the cast.
    long long value = 0;
    std::size_t i = 0;
    bool negative = false;
    while (i < text.size() && text[i] == ' ')
        ++i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > 0x7FFFFFFF)
            return 0;
    }
    return static_cast<int>(negative ? -value : value);
}

} // namespace

CLocalVideoWnd::CLocalVideoWnd(CLayout* layout, QWidget* parent, const QRect& rect, const QString& name,
                               int port, const std::string& program, const std::string& iniName, int cellId,
                               bool frameHidden, const std::string& password, IVoiceCall* voice)
    : CRLBaseWnd(parent), m_layout(layout), m_program(program), m_iniName(iniName), m_password(password) {
    m_voice = voice;
    m_displayName = name;
    m_cellId = cellId;
    m_cellType = 1;
    m_frameHidden = frameHidden;
    // The first status reply sets the talk button whatever it says.
    m_lastTalkButton = 100;
    m_lastTalkToMe = -100;
    // The worker reads the same talk object through m_shared. No lock is needed here because the
    // worker thread only starts on the camera's port block.
    m_talk->SetAddress(kLocalCameraHost, port);
    m_talk->m_userName = kLocalCameraUser;
    m_talk->m_password = password;
    m_shared->talk = m_talk;
    m_shared->port = port;
    // The camera's display window becomes a child of this one: it needs a window of its own.
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::ArrowCursor);
    // Every native message of the cell's message window goes to OnMessage. That window's id is
    // also what the camera program and the worker are given.
    m_window.Attach(this, [this](UINT message, WPARAM wParam, LPARAM lParam) {
        return OnMessage(message, wParam, lParam);
    });
    m_shared->window = m_window.Id();
    setGeometry(rect);
    show();
}

// The status timer is killed and the worker stopped before the embedded window is handed back. The
// notifier is deleted before its descriptor is closed, so it never watches a closed one.
CLocalVideoWnd::~CLocalVideoWnd() {
    m_destroyed = true;
    m_viewpointsDlg.reset();
    m_window.KillTimer(kStatusTimer);
    StopWorker();
    // X destroys the children of a window that goes, also another program's: hand it back first.
    m_embedded.Release();
    m_window.Detach();
    delete m_endWatch;
    if (m_endFd >= 0)
        ::close(m_endFd);
}

// The port block and the worker's Taken both touch the port under this lock.
int CLocalVideoWnd::CameraPort() const {
    std::lock_guard lock(m_shared->lock);
    return m_shared->port;
}

// m_started is set only after a successful start, so a failed start can be tried again. The lock
// keeps the stop thread from running in between.
BOOL CLocalVideoWnd::LaunchCamera() {
    std::lock_guard lock(m_processLock);
    if (m_started)
        return TRUE;
    if (!StartProcess())
        return FALSE;
    m_started = true;
    return TRUE;
}

bool CLocalVideoWnd::StartProcess() {
    const std::string folder = m_program.substr(0, m_program.find_last_of('/'));
    // "ph=" passes this cell's window id so the camera puts its windows inside it. The process
    // runs in the program's own folder.
    if (!m_process.Start({m_program, "ini=" + m_iniName + ".ini", "ph=" + std::to_string(m_window.Id())},
                         folder))
        return false;
    // OnCopyData reads this atomically on the GUI thread to check senders.
    m_childPid = m_process.Pid();
    // Each new process starts with no quit claim, so an earlier camera's code 21 cannot spare a
    // crashed successor.
    m_userQuit = false;
    // A camera that ends on its own (a crash, kill -9) is collected at once rather than left a
    // zombie until its cell goes. The watch has its own copy of the descriptor, which the stop
    // thread's close cannot pull from under it.
    if (m_endFd >= 0)
        ::close(m_endFd);
    m_endFd = -1;
    if (const int end = m_process.EndDescriptor(); end >= 0)
        m_endFd = ::fcntl(end, F_DUPFD_CLOEXEC, 0);
    // Without a duplicated descriptor there is no watch, and an unasked end is only found when the
    // camera is stopped.
    if (m_endFd < 0)
        return true;
    // One notifier is made once and pointed at the new descriptor on each restart. It has to be
    // enabled again because OnCameraEnded disabled it.
    if (!m_endWatch) {
        m_endWatch = new QSocketNotifier(m_endFd, QSocketNotifier::Read, this);
        connect(m_endWatch, &QSocketNotifier::activated, this, [this] { OnCameraEnded(); });
    } else {
        m_endWatch->setSocket(m_endFd);
        m_endWatch->setEnabled(true);
    }
    return true;
}

void CLocalVideoWnd::OnCameraEnded() {
    m_endWatch->setEnabled(false); // it stays readable: once is enough
    // A stop in progress holds the process (up to 20 s) and collects it itself: never wait for it here.
    std::unique_lock lock(m_processLock, std::try_to_lock);
    // Wait(0) must report the end before anything is done. Otherwise a readable descriptor would
    // be taken for an end.
    if (!lock.owns_lock() || !m_process.IsStarted() || m_process.Wait(0) != WAIT_OBJECT_0)
        return;
    const unsigned code = static_cast<unsigned>(m_process.ExitCode());
    const bool signalled = m_process.EndedBySignal();
    std::fprintf(stderr, "{ CLocalVideoWnd: the camera %.60s (process %d) ended with %u }\n",
                 m_iniName.c_str(), static_cast<int>(m_process.Pid()), code);
    // Its pid may now be given to another process, which must not pass for the camera.
    m_childPid = 0;
    // An end the panel asked for (a stop, the camera's deletion, the panel's exit) is no failure.
    if (m_stopAsked || (m_layout && m_layout->IsStopping()))
        return;
    // Closing only on this path: for an asked end, StopCamera closes the process itself.
    m_process.Close();
    // Its windows went with it; the next camera's greeting names its own.
    m_cameraWindow = 0;
    m_videoWindow = 0;
    ReleaseVideo();
    if (m_userQuit) {
        // Its user asked for this end in the camera itself: no failure either.
        m_endText = "The camera was closed by its user: it is not started again.";
        update();
        return;
    }
    QString text;
    if (signalled) {
        // An end by signal carries 128 plus the signal number. Example: a code of 137 reads as
        // signal 9, SIGKILL.
        const char* name = sigabbrev_np(static_cast<int>(code - 128));
        text = QString::asprintf("The camera ended by signal %u (SIG%s).", code - 128, name ? name : "?");
    } else {
        text = QString::asprintf("The camera ended with exit status %u.", code);
    }
    const std::int64_t now = TheClock().MonotonicMs();
    // A sliding window of restart times. Example with 3 restarts in 10 minutes: restarts at
    // minutes 0, 4 and 8 mean an end at minute 9 finds three and stops there. An end at minute 11
    // first drops the one at 0, then restarts.
    while (!m_restarts.empty() && now - m_restarts.front() >= kRestartWindowMs)
        m_restarts.pop_front();
    if (static_cast<int>(m_restarts.size()) >= kMaxRestarts) {
        text += QString::asprintf("\n\nIt was started again %d times within %d minutes:\nit is not started "
                                  "again.",
                                  kMaxRestarts, static_cast<int>(kRestartWindowMs / 60000));
    } else if (StartProcess()) {
        // Only starts that worked count towards the limit.
        m_restarts.push_back(now);
        // The next port block then asks for a guest login on the worker already running.
        m_loginAgain = true;
        text += QString::asprintf("\n\nStarted again (%d of %d within %d minutes).",
                                  static_cast<int>(m_restarts.size()), kMaxRestarts,
                                  static_cast<int>(kRestartWindowMs / 60000));
    } else {
        text += "\n\nIt could not be started again: " + QString::fromStdString(m_process.ErrorText());
    }
    m_endText = text;
    update();
}

BOOL CLocalVideoWnd::StopCamera() {
    {
        // From here on the camera's end is the one asked for: it is not started again.
        std::lock_guard lock(m_processLock);
        // This is set before code 8 goes out, so the end it causes takes OnCameraEnded's early
        // return instead of a restart.
        m_stopAsked = true;
    }
    SendBlock(PanelCode::Stop, nullptr, 0, 500);
    // The display window goes back to the root window on the GUI thread, which may be in a dialog.
    if (QThread::currentThread() == thread()) {
        ReleaseVideo();
    } else {
        // The promise is shared with the queued call, so set_value still has an object to reach if
        // the wait below gives up first. A blocked GUI thread costs at most kReleaseWaitMs.
        auto released = std::make_shared<std::promise<void>>();
        std::future<void> done = released->get_future();
        QMetaObject::invokeMethod(
            this,
            [this, released] {
                ReleaseVideo();
                released->set_value();
            },
            Qt::QueuedConnection);
        done.wait_for(std::chrono::milliseconds(kReleaseWaitMs));
    }
    std::lock_guard lock(m_processLock);
    if (m_process.IsStarted()) {
        // Waits up to kStopWaitMs, then kills the process.
        if (m_process.Wait(kStopWaitMs) == WAIT_TIMEOUT)
            m_process.Terminate(0);
        m_process.Close();
    }
    // Any later block from the old pid then fails OnCopyData's sender check.
    m_childPid = 0;
    return TRUE;
}

void CLocalVideoWnd::ReleaseVideo() {
    m_embedded.Release();
}

BOOL CLocalVideoWnd::SendResetFullScreen() {
    SendBlock(PanelCode::ResetFullScreen, nullptr, 0, 100);
    return TRUE;
}

LRESULT CLocalVideoWnd::SendBlock(PanelCode code, const void* text, std::size_t size, UINT timeoutMs) {
    const HWND camera = m_cameraWindow.load();
    // Gives 0 before the camera's greeting named a window, or once that window has gone.
    if (camera == 0 || !platform::IsWindow(camera))
        return 0;
    PanelCommandBlock block;
    InitPanelCommandBlock(block);
    block.code = PanelCodeValue(code);
    if (text && size)
        std::memcpy(block.text, text, std::min(size, sizeof block.text - 1));
    return SendPanelCommandBlock(camera, m_window.Id(), block, timeoutMs);
}

LRESULT CLocalVideoWnd::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COPYDATA:
        return OnCopyData(wParam, reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    case kStartCamera:
        LaunchCamera();
        return 0;
    case kOpenCameraSettings: {
        const std::int32_t owner = static_cast<std::int32_t>(lParam);
        SendBlock(PanelCode::Settings, &owner, sizeof owner, 100);
        return 0;
    }
    // lParam points at two ints, pan then tilt. It is used only when wParam is 0.
    case kMoveToViewpoint:
        if (wParam == 0 && lParam) {
            const int* pair = reinterpret_cast<const int*>(lParam);
            MoveTo(pair[0], pair[1]);
        }
        return 0;
    case WM_APP_BUTTON:
        if (wParam == 2)
            OnButton(static_cast<int>(lParam));
        return 0;
    case kWorkerDone:
        OnWorkerResult(static_cast<CellCommand>(wParam), static_cast<int>(lParam));
        return 0;
    case kTalkSwitched:
        // Only the check button with id 2006, the talk button, switches voice.
        if (lParam == 2006)
            OnVoiceCall(wParam);
        return 0;
    case kVoiceSocket:
        OnVoiceReply(wParam, lParam);
        return 0;
    case WM_TIMER:
        OnTimer(static_cast<UINT_PTR>(wParam));
        return 0;
    default:
        return 0;
    }
}

LRESULT CLocalVideoWnd::OnCopyData(WPARAM wParam, const COPYDATASTRUCT* data) {
    const PanelCommandBlock* block = ReadPanelCommandBlock(data);
    if (!block)
        return 0;
    const std::int32_t sender = platform::MessageSenderPid();
    // strnlen bounds the text to the field, so an unterminated block cannot run past it.
    const std::string text(block->text, strnlen(block->text, sizeof block->text));
    if (block->code == PanelCodeValue(PanelCode::Rights)) {
        // Any process of the panel's user may ask: the request only makes the panel ask a person.
        if (sender == 0)
            return 0;
        OnRightsRequest(text);
        return kRightsAccepted;
    }
    // Everything else only from the camera this cell started, naming a window of its own.
    const std::int32_t child = m_childPid.load();
    const HWND from = static_cast<HWND>(wParam);
    const HWND camera = m_cameraWindow.load();
    // A camera must be running, the real sender must be it, and wParam must be one of its windows.
    // Once the greeting has named the camera window, only that window may send.
    if (child <= 0 || sender != child || from == 0 || platform::GetWindowProcessId(from) != child ||
        (camera != 0 && from != camera))
        return 0;
    switch (static_cast<PanelCode>(block->code)) {
    case PanelCode::Greeting: {
        // The text is the video window's id in decimal. It must belong to the child, so another
        // process's window is never embedded.
        const HWND video = TextNumber(text);
        if (video == 0 || platform::GetWindowProcessId(video) != child)
            return 0;
        // Set only here, so later blocks must come from this window.
        m_cameraWindow = from;
        m_videoWindow = video;
        // A camera started again clears the end notice once it greets.
        if (!m_endText.isEmpty()) {
            m_endText.clear();
            update();
        }
        if (const std::uint32_t native = platform::GetWindowNativeId(video)) {
            if (!m_embedded.Embed(this, native, GetVideoRect()))
                std::fprintf(stderr, "{ CLocalVideoWnd::OnCopyData(): not embedded: %s }\n",
                             m_embedded.ErrorText().c_str());
        }
        return 1;
    }
    case PanelCode::Port: {
        {
            std::lock_guard lock(m_shared->lock);
            m_shared->port = TextNumber(text);
        }
        // The first port block starts the worker, which posts the guest login itself. After a
        // restart the worker already runs, and Request sends the login now or leaves it pending
        // while the worker is busy.
        if (!m_worker.joinable()) {
            StartWorker();
        } else if (m_loginAgain) {
            // A camera started again knows nothing of the last one's login.
            m_loginAgain = false;
            Request(m_params, CellCommand::GuestLogin);
        }
        return 1;
    }
    case PanelCode::Focus:
        if (text.find("set_focus") != std::string::npos)
            m_frameColor = m_layout && m_layout->IsSingleWindowedCell() ? QColor(Qt::black) : kSelectedColor;
        else
            m_frameColor = Qt::black;
        update();
        return 1;
    case PanelCode::ZoomUsable:
        // The caption controls are made on the first such block.
        if (!m_controlsCreated) {
            CreateCaptionControls();
            LayoutCaption();
        }
        // Any non-empty text means zoom works. The zoom buttons stay hidden while the frame is
        // hidden.
        m_zoomUsable = !text.empty();
        for (int id : {2001, 2002, 2003})
            if (QWidget* button = Control(id))
                button->setVisible(m_zoomUsable && !m_frameHidden);
        return 1;
    case PanelCode::FullScreen:
        if (m_layout)
            m_layout->ResetOtherFullScreen(m_cellId);
        return 1;
    case PanelCode::UserQuit:
        // OnCameraEnded reads this when the process ends.
        m_userQuit = true;
        return 1;
    default:
        return 0;
    }
}

void CLocalVideoWnd::OnRightsRequest(const std::string& text) {
    update();
    // wParam is 102 for "track" and 101 for anything else. lParam carries this cell's window id so
    // the answer can find the cell.
    platform::PostMessage(m_parentWindow, WM_APP_RIGHTS, text == "track" ? 102 : 101,
                          static_cast<LPARAM>(m_window.Id()));
}

void CLocalVideoWnd::OnVoiceCall(WPARAM wParam) {
    int port = 0;
    {
        std::lock_guard lock(m_shared->lock);
        port = m_shared->port;
    }
    const HWND self = m_window.Id();
    // wParam 0 turns talking on: the parent is told, and the initiate request goes out only while
    // VoIP is enabled. Any other value sends the terminate request.
    if (wParam == 0) {
        platform::PostMessage(m_parentWindow, WM_APP_TALKING, 0, m_cellId);
        if (!m_voice || m_voice->IsVoIpEnabled() != S_OK)
            return;
        VoiceCallInfo info;
        m_voice->GetCallInfo(info); // its values are not used here
        const std::string path = "/VoIP/voip_initiate.php?hwnd=" + std::to_string(self);
        m_voip.Request(kLocalCameraHost, port, "GET /" + path + " HTTP/1.0\r\n\r\n", self, kVoiceSocket, 0);
        return;
    }
    const std::string path = "/VoIP/voip_terminate.php?hwnd=" + std::to_string(self);
    m_voip.Request(kLocalCameraHost, port, "GET /" + path + " HTTP/1.0\r\n\r\n", self, kVoiceSocket, 1);
}

void CLocalVideoWnd::OnVoiceReply(WPARAM wParam, LPARAM lParam) {
    std::string reply;
    if (!ReadVoiceStartReply(m_voip, wParam, lParam, reply))
        return;
    std::string succ;
    // A reply without "succ=", or one saying false, switches the talk button off.
    if (!GetVoiceReplyValue(reply, "succ=", succ) || succ.find("false") != std::string::npos)
        SetTalking(FALSE);
}

void CLocalVideoWnd::StartWorker() {
    try {
        // The thread gets its own copy of the shared pointer, so the shared state outlives a
        // worker still finishing after teardown.
        m_worker = std::thread(&CellWorkerShared::Work, m_shared);
    } catch (const std::system_error&) {
        platform::MessageBox(0, "Create Thread Failed", "error", MB_OK);
        return;
    }
    PostCommand(CellCommand::GuestLogin);
}

void CLocalVideoWnd::StopWorker() {
    m_shared->Stop(m_worker);
}

void CLocalVideoWnd::PostCommand(CellCommand code) {
    // Does nothing before the worker exists. The current params and voice flag go with each
    // command.
    if (m_worker.joinable())
        m_shared->Post(code, m_params, m_voiceEnabled);
}

// The params are kept at once, so a pending command later runs with the latest ones. A newer
// request replaces an older pending one, and OnTimer sends it when the worker is idle.
void CLocalVideoWnd::Request(const Params& params, CellCommand code) {
    m_params = params;
    if (m_shared->Idle()) {
        PostCommand(code);
        m_pending.reset();
    } else {
        m_pending = code;
    }
}

void CLocalVideoWnd::MoveTo(int pan, int tilt) {
    Request(Params{pan, tilt, m_zoom, 5}, CellCommand::MoveTo);
}

void CLocalVideoWnd::MoveHome() {
    Request(Params{0, 0, m_zoom, 0}, CellCommand::Home);
}

void CLocalVideoWnd::Zoom(int value, bool absolute) {
    // A relative zoom adds to m_zoom. Example: with m_zoom at 50, Zoom(10, false) asks for 60. Pan
    // and tilt stay those of the last request.
    Request(Params{m_params.x, m_params.y, absolute ? value : m_zoom + value, 1}, CellCommand::Zoom);
}

void CLocalVideoWnd::OnWorkerResult(CellCommand code, int result) {
    // Every result is recorded, even with no reply, before the chain below may stop.
    m_finished.emplace_back(code, result);
    int talkButton = 0, talkToMe = 0;
    {
        std::lock_guard lock(m_shared->lock);
        // A position is taken only from a good reply. The flag is cleared so a later command
        // cannot take in the same reply again.
        if (m_shared->replyHasPosition && result == kCellOk)
            TakePosition(m_shared->reply);
        m_shared->replyHasPosition = false;
        talkToMe = m_shared->talkToMe;
        talkButton = m_shared->talkButton;
        if (code == CellCommand::Viewpoints)
            m_viewpoints = m_shared->viewpoints;
    }
    if (result == kCellNoReply)
        return;
    switch (code) {
    case CellCommand::GuestLogin:
    case CellCommand::Login:
        OnLoginDone(code, result);
        break;
    case CellCommand::Viewpoints:
        PostCommand(CellCommand::Status);
        break;
    case CellCommand::Status:
        if (result == kCellOk)
            OnStatusDone(talkButton, talkToMe);
        break;
    case CellCommand::Zoom:
        if (result == kCellOk)
            UpdatePositionTexts();
        break;
    default:
        break;
    }
}

// A refused guest login falls back to a login with the password. A refused full login shows the
// error balloon. Other results end the chain.
void CLocalVideoWnd::OnLoginDone(CellCommand code, int result) {
    if (result == kCellOk) {
        PostCommand(CellCommand::Viewpoints);
    } else if (result == kCellRefused && code == CellCommand::GuestLogin) {
        PostCommand(CellCommand::Login);
    } else if (result == kCellRefused) {
        m_lastBalloon = QString::asprintf(
            "<font color=red>CONNECTION ERROR</font><br><hr><br>Unable to connect to Local Camera at "
            "%s:%d.<br>Please open connection settings and check your parameters",
            kLocalCameraHost, CameraPort());
        ShowBalloon(m_lastBalloon);
    }
}

void CLocalVideoWnd::OnStatusDone(int talkButton, int talkToMe) {
    // The first good status starts the one-second poll. Later ones refresh the position texts.
    if (!m_statusTimer) {
        m_window.SetTimer(kStatusTimer, 1000);
        m_statusTimer = true;
    } else {
        UpdatePositionTexts();
    }
    TakeTalkStatus(talkButton, talkToMe);
}

void CLocalVideoWnd::OnTimer(UINT_PTR id) {
    // A pending request goes first and takes the whole tick, so at most one command is posted per
    // tick.
    if (m_pending && m_shared->Idle()) {
        PostCommand(*m_pending);
        m_pending.reset();
        return;
    }
    if (id == kStatusTimer && m_shared->Idle())
        PostCommand(CellCommand::Status);
}

void CLocalVideoWnd::CreateCaptionControls() {
    m_controlsCreated = true;
    AddButton(2005, "Menu", 207, 208);
    for (QWidget* zoom : {AddButton(2001, "Zoom to %100", 195, 196), AddButton(2002, "Zoom in", 197, 198),
                          AddButton(2003, "Zoom out", 199, 200)})
        zoom->hide();
    AddButton(2007, "Full Screen", 318, 320);
    AddTalkButton();
    // The label is chosen when the controls are made, from the viewpoints known at that moment.
    AddButton(2004, m_viewpoints.size() < 2 ? "Move Tiltrax home" : "Guard Tour", 205, 206);
    const QColor grey(200, 200, 200);
    AddPositionTexts(grey, grey);
    m_viewpointsDlg = std::make_unique<CViewpointsDlg>(this, m_window.Id(), "Guard Tour : " + m_displayName);
    EnableVoiceButton(TRUE);
    SetTalking(FALSE);
}

void CLocalVideoWnd::LayoutCaption() {
    if (m_controlsCreated) {
        // With the frame hidden, only the talk button (2006) stays visible.
        if (m_frameHidden) {
            for (QWidget* control : m_controls)
                if (control->property("controlId").toInt() != 2006)
                    control->hide();
        } else {
            if (QWidget* menu = Control(2005)) {
                menu->move(2, 0);
                menu->show();
            }
            const int top = height() - kBottomHeight;
            int x = 2;
            const std::pair<int, int> row[] = {{2004, 0},  {2041, 15}, {2044, 30}, {2042, 15},
                                               {2045, 30}, {2043, 15}, {2046, 35}, {2002, 0},
                                               {2001, 0},  {2003, 0},  {2007, 0},  {2006, 0}};
            // A zero width keeps the control's own size, any other width is fixed at kBottomHeight
            // high. Missing ids are skipped without moving x. Example: 2041 lands at 2 plus the
            // width of 2004 and is 15 wide.
            for (const auto& [id, width] : row) {
                QWidget* control = Control(id);
                if (!control)
                    continue;
                const int w = width ? width : control->width();
                control->setGeometry(x, top, w, width ? kBottomHeight : control->height());
                x += w;
                const bool zoom = id == 2001 || id == 2002 || id == 2003;
                control->setVisible(zoom ? m_zoomUsable : true);
            }
            m_bottomStart = x;
        }
    }
    // Runs on every layout, so the embedded video follows each resize.
    FitVideo();
}

void CLocalVideoWnd::FitVideo() {
    if (m_embedded.IsEmbedded())
        m_embedded.Fit(GetVideoRect());
}

void CLocalVideoWnd::OnButton(int id) {
    switch (id) {
    case 2005:
        SendBlock(PanelCode::Menu, nullptr, 0, 500);
        break;
    case 2001:
        // 2001 sets zoom to 100, while 2002 and 2003 step it by 10 either way.
        Zoom(100, true);
        break;
    case 2002:
        Zoom(10, false);
        break;
    case 2003:
        Zoom(-10, false);
        break;
    case 2007:
        SendBlock(PanelCode::ToggleFullScreen, nullptr, 0, 500);
        break;
    case 2004:
        // With fewer than two viewpoints, or no dialog, the button sends the head home instead.
        if (m_viewpoints.size() < 2 || !m_viewpointsDlg) {
            MoveHome();
        } else {
            m_viewpointsDlg->Fill(m_viewpoints);
            m_viewpointsDlg->show();
        }
        break;
    default:
        break;
    }
}

void CLocalVideoWnd::SetFrameHidden(BOOL hidden) {
    m_frameHidden = hidden;
    LayoutCaption();
    repaint();
}

void CLocalVideoWnd::EnableVoiceButton(BOOL allowed) {
    auto* button = dynamic_cast<CMyCheckButton*>(Control(2006));
    if (!button)
        return;
    // Talking is allowed only with a voice object, VoIP enabled, the caller allowing it, and a
    // last talk button value other than -1. Without a voice object, m_voiceEnabled keeps its old
    // value.
    bool talk = false;
    if (m_voice) {
        if (m_voice->IsVoIpEnabled() != S_OK) {
            m_voiceEnabled = false;
        } else {
            m_voiceEnabled = true;
            talk = allowed && m_lastTalkButton != -1;
        }
    }
    button->m_disabled = !talk;
    button->setEnabled(talk);
    button->update();
}

void CLocalVideoWnd::SetTalking(BOOL on) {
    if (auto* button = dynamic_cast<CMyCheckButton*>(Control(2006))) {
        button->SetCheck(on ? 1 : 0);
        button->update();
    }
}

void CLocalVideoWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The whole cell is filled because it is marked opaque, so nothing underneath shows through.
    painter.fillRect(rect(), Qt::black);
    if (!m_endText.isEmpty())
        DrawStatusText(painter, m_endText, Qt::TextWordWrap);
    DrawFrame(painter, m_displayName, m_frameColor, kSelectedColor, 227);
}

void CLocalVideoWnd::resizeEvent(QResizeEvent* event) {
    CRLBaseWnd::resizeEvent(event);
    LayoutCaption();
}

void CLocalVideoWnd::moveEvent(QMoveEvent* event) {
    CRLBaseWnd::moveEvent(event);
    update();
}

void CLocalVideoWnd::mousePressEvent(QMouseEvent* event) {
    // A press in the caption selects the cell through the parent window.
    if (event->position().y() < kCaptionHeight)
        platform::PostMessage(m_parentWindow, WM_APP_CELL, 0, m_cellId);
    // The frame colour changes only while the camera window is alive.
    if (m_cameraWindow.load() != 0 && platform::IsWindow(m_cameraWindow.load())) {
        SendBlock(PanelCode::Activate, nullptr, 0, 500);
        m_frameColor = m_layout && m_layout->IsSingleWindowedCell() ? QColor(Qt::black) : kSelectedColor;
        repaint();
    }
    CRLBaseWnd::mousePressEvent(event);
}
