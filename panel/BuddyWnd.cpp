#include "panel/BuddyWnd.h"

#include "common/Clock.h"
#include "panel/Http_Client.h"
#include "panel/MyButton.h"
#include "panel/MyCheckButton.h"
#include "panel/PanelMessages.h"
#include "panel/TextWnd.h"
#include "platform/MessageBox.h"
#include "platform/Messages.h"

#include <QCursor>
#include <QDesktopServices>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QUrlQuery>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

std::int64_t Now() {
    return TheClock().NowSeconds();
}

} // namespace

CBuddyWnd::CBuddyWnd(QWidget* parent, const QRect& rect, const QString& name, const std::string& address,
                     int port, const std::string& user, const std::string& password, int cellId,
                     bool controlsHidden, IVoiceCall* voice)
    : CRLBaseWnd(parent), m_controlsHidden(controlsHidden), m_user(user), m_password(password) {
    // A cell made while frames are off has none from the start, as one switched off later.
    m_frameHidden = controlsHidden;
    m_voice = voice;
    m_displayName = name;
    m_cellId = cellId;
    m_cellType = 0;
    m_talk->SetAddress(address, port);
    m_talk->m_userName = user;
    m_talk->m_password = password;
    m_state.host = m_talk->m_host;
    m_port = port;
    m_remoteAccess = m_talk->m_remoteAccess;
    m_givenHost = m_talk->m_host;
    m_window.Attach(this, [this](UINT message, WPARAM wParam, LPARAM lParam) {
        return OnMessage(message, wParam, lParam);
    });
    m_shared->talk = m_talk;
    m_shared->window = m_window.Id();
    try {
        m_worker = std::thread(&CellWorkerShared::Work, m_shared);
    } catch (const std::system_error&) {
        platform::MessageBox(0, "Create Thread Failed", "warning", 0);
    }
    Connect();
    auto* menu = new CMyButton("Menu");
    menu->setParent(this);
    menu->setProperty("controlId", 2005);
    menu->Create(this, 207, 208, 208, 208, 2, 0, 2005, TRUE);
    m_controls.push_back(menu);
    setGeometry(rect);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::ArrowCursor);
    show();
}

CBuddyWnd::~CBuddyWnd() {
    DestroyAllResources();
}

void CBuddyWnd::DestroyAllResources() {
    if (m_destroyed)
        return;
    m_destroyed = true;
    m_viewpointsDlg.reset();
    m_window.KillTimer(kFrameTimer);
    m_window.KillTimer(kStatusTimer);
    m_window.KillTimer(kRetryTimer);
    // Bounded by 10 s; a worker still in a lookup or connect then finishes on its own, holding
    // only what it shares with this cell through its own references.
    m_shared->Stop(m_worker);
    m_window.Detach();
}

void CBuddyWnd::Shared::Taken() {
    if (trackingRequest >= 0) {
        talk->m_trackingMode = trackingRequest;
        trackingRequest = -1;
    }
}

int CBuddyWnd::Shared::FetchFrame() {
    const auto start = std::chrono::steady_clock::now();
    const int result = talk->GetFrame(frame.data(), kFrameBufferSize, frameLock);
    const auto spent =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    std::printf("time per frame: %d\n", static_cast<int>(spent.count()));
    if (result > 0) {
        // Only this thread writes the buffer, so the decode reads it unlocked; the GUI thread sees
        // the picture once it is whole.
        QSize target;
        QImage decoded;
        {
            std::lock_guard guard(frameLock);
            frameLength = result;
            target = area;
            // The picture before the last is decoded into again once the GUI thread let it go (it
            // lets go under this lock, so its reads are over).
            if (spare.isDetached())
                decoded = std::move(spare);
            spare = QImage();
        }
        QSize size;
        // A picture beyond the decoder's bounds is unusable as a reply too large for the buffer is
        // (the last picture stays as it was). Bytes that hold no picture show black as ever.
        if (!decoder.Decode(frame.data(), result, target, decoded, size) && decoder.BeyondBounds())
            return kCellRefused;
        std::lock_guard guard(frameLock);
        spare = std::move(picture);
        picture = std::move(decoded);
        pictureSize = size;
        ++frameSerial;
    }
    return result;
}

void CBuddyWnd::Shared::Ran() {
    std::lock_guard guard(lock);
    const CTalk2Vrel& host = *talk;
    snapshot = {host.m_host,  host.m_errorMessage, host.m_userId,      host.m_frameRate,
                host.m_track, host.m_admin,        host.m_trackingMode};
}

LRESULT CBuddyWnd::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case kWorkerDone:
        OnWorkerDone(static_cast<CellCommand>(wParam), static_cast<int>(lParam));
        return 0;
    case WM_TIMER:
        OnTimer(static_cast<UINT_PTR>(wParam));
        return 0;
    case kMoveToViewpoint:
        if (lParam) {
            const int* pair = reinterpret_cast<const int*>(lParam);
            MoveToViewpoint(pair[0], pair[1]);
        }
        return 0;
    case WM_APP_BUTTON:
        if (wParam == 2)
            OnButton(static_cast<int>(lParam));
        return 0;
    case kTalkSwitched:
        if (wParam == 0)
            StartTalk();
        else
            StopTalk();
        return 0;
    case kVoiceSocket:
        OnVoiceSocket(wParam, lParam);
        return 0;
    default:
        return 0;
    }
}

std::string CBuddyWnd::HostText() const {
    return m_state.host + ":" + std::to_string(m_port);
}

void CBuddyWnd::PostCommand(CellCommand code) {
    if (!m_worker.joinable())
        return;
    m_commandOut = true;
    m_shared->Post(code, m_params, m_voiceEnabled);
}

bool CBuddyWnd::WorkerIdle() {
    // The worker is idle before its end reaches the cell: a command posted in between would still
    // be out when that end logs the cell out.
    return !m_commandOut && m_shared->Idle();
}

void CBuddyWnd::Connect() {
    m_window.KillTimer(kRetryTimer);
    m_retryTime = 0;
    m_answered = false;
    PostCommand(CellCommand::GuestLogin);
}

void CBuddyWnd::Act(int x, int y, int zoom, int step, CellCommand code) {
    // The host knows the cell only while it is logged in (a click in a picture left from before, a
    // button or the viewpoint dialog would otherwise reach it).
    if (!m_loggedIn)
        return;
    m_params = Params{x, y, zoom, step};
    if (WorkerIdle()) {
        PostCommand(code);
        m_pending.reset();
    } else {
        m_pending = code;
    }
}

void CBuddyWnd::Track(int mode) {
    if (!m_loggedIn)
        return;
    {
        std::lock_guard lock(m_shared->lock);
        m_shared->trackingRequest = mode;
    }
    m_state.trackingMode = mode;
    Act(m_params.x, m_params.y, m_params.zoom, m_params.step,
        mode == 0   ? CellCommand::TrackingOff
        : mode == 1 ? CellCommand::ColorTracking
                    : CellCommand::MotionTracking);
}

void CBuddyWnd::GuardTour() {
    if (m_viewpoints.size() <= 1 || !m_viewpointsDlg) {
        Home();
        return;
    }
    m_viewpointsDlg->Fill(m_viewpoints);
    m_viewpointsDlg->show();
}

QUrl CBuddyWnd::SoftwareSettingsUrl() const {
    QUrl url;
    url.setScheme("http");
    url.setHost(QString::fromStdString(m_state.host));
    url.setPort(m_port);
    url.setPath("/tuner/TunerGuide.php3");
    QUrlQuery query;
    query.addQueryItem("userID", QString::fromLatin1(m_state.userId.c_str()));
    url.setQuery(query);
    return url;
}

void CBuddyWnd::OpenSoftwareSettings() {
    if (m_state.admin)
        QDesktopServices::openUrl(SoftwareSettingsUrl());
}

void CBuddyWnd::CreateControls() {
    AddButton(2001, "Zoom to %100", 195, 196);
    AddButton(2002, "Zoom in", 197, 198);
    AddButton(2003, "Zoom out", 199, 200);
    AddTalkButton()->setEnabled(false);
    AddButton(2004, m_viewpoints.size() <= 1 ? "Move Tiltrax home" : "Guard Tour", 205, 206);
    AddPositionTexts(QColor(200, 200, 200), QColor(0, 255, 0));
    LayoutControls();
}

void CBuddyWnd::LayoutControls() {
    for (QWidget* control : m_controls)
        control->setVisible(!m_controlsHidden);
    if (m_controlsHidden)
        return;
    if (QWidget* menu = Control(2005))
        menu->move(2, 0);
    const int top = height() - kBottomHeight;
    int x = 2;
    const std::pair<int, int> row[] = {{2004, 0},  {2041, 15}, {2044, 30}, {2042, 15}, {2045, 30}, {2043, 15},
                                       {2046, 35}, {2002, 0},  {2001, 0},  {2003, 0},  {2006, 0}};
    for (const auto& [id, width] : row) {
        QWidget* control = Control(id);
        if (!control)
            continue;
        const int w = width ? width : control->width();
        control->setGeometry(x, top, w, width ? kBottomHeight : control->height());
        x += w;
    }
    m_bottomStart = x;
}

void CBuddyWnd::OnButton(int id) {
    switch (id) {
    case 2001:
        ZoomTo100();
        break;
    case 2002:
        ZoomIn();
        break;
    case 2003:
        ZoomOut();
        break;
    case 2004:
        GuardTour();
        break;
    case 2005: {
        std::unique_ptr<QMenu> menu = BuildMenu();
        if (QAction* chosen = menu->exec(QCursor::pos()))
            OnMenuCommand(chosen->data().toInt());
        break;
    }
    default:
        break;
    }
}

std::unique_ptr<QMenu> CBuddyWnd::BuildMenu() {
    auto menu = std::make_unique<QMenu>("Remote Menu");
    const auto item = [&](int id, const QString& text, bool enabled, bool checked, bool checkable) {
        QAction* action = menu->addAction(text);
        action->setData(id);
        action->setEnabled(enabled);
        action->setCheckable(checkable);
        action->setChecked(checked);
    };
    const bool track = m_state.track != 0;
    const int mode = m_state.trackingMode;
    item(32781, "Track Color", track, mode == 1, true);
    item(32782, "Track Motion", track, mode == 2, true);
    item(32783, "Track Off", track, mode == 0, true);
    menu->addSeparator();
    item(32786, "Expand Video", m_loggedIn, m_expandVideo, true);
    item(32784, "Software Settings", m_state.admin != 0, false, false);
    item(32785, m_viewpoints.size() <= 1 ? "Move Tiltrax home" : "Guard Tour", m_loggedIn, false, false);
    item(32797, "Connection", true, false, false);
    return menu;
}

void CBuddyWnd::OnMenuCommand(int id) {
    switch (id) {
    case 32781:
        Track(1);
        break;
    case 32782:
        Track(2);
        break;
    case 32783:
        Track(0);
        break;
    case 32786:
        m_expandVideo = !m_expandVideo;
        update();
        break;
    case 32784:
        OpenSoftwareSettings();
        break;
    case 32785:
        GuardTour();
        break;
    case 32797:
        platform::PostMessage(m_parentWindow, WM_APP_CELL, 1, m_cellId);
        break;
    default:
        break;
    }
}

void CBuddyWnd::StartRetry(std::int64_t seconds) {
    m_retryTime = Now() + seconds;
    m_window.SetTimer(kRetryTimer, 1000);
    m_window.KillTimer(kFrameTimer);
    m_window.KillTimer(kStatusTimer);
    m_pending.reset();
    // The picture is kept through frames cut short, but after a logout it would show as live what
    // the host sent before: it shows again only with a frame that comes after.
    {
        std::lock_guard lock(m_shared->frameLock);
        m_imageSerial = m_shared->frameSerial;
    }
    m_image = QImage();
}

void CBuddyWnd::OnWorkerDone(CellCommand code, int result) {
    int talkButton = 0, talkToMe = 0;
    {
        std::lock_guard lock(m_shared->lock);
        if (m_shared->replyHasPosition) {
            TakePosition(m_shared->reply);
            m_shared->replyHasPosition = false;
        }
        m_state = m_shared->snapshot;
        talkToMe = m_shared->talkToMe;
        talkButton = m_shared->talkButton;
        if (code == CellCommand::Viewpoints)
            m_viewpoints = m_shared->viewpoints;
    }
    // What the cell draws itself beside the picture; the controls repaint themselves.
    const QString textBefore = m_statusText;
    const std::int64_t retryBefore = m_retryTime;
    const int bottomBefore = m_bottomStart;
    m_commandOut = false;
    m_retryTime = 0;
    if (result == kCellNoReply)
        OnNoReply();
    else if (result == kCellOk)
        m_statusText.clear();
    switch (code) {
    case CellCommand::GuestLogin:
    case CellCommand::Login:
        OnLoginDone(code, result);
        break;
    case CellCommand::Viewpoints:
        // A host without viewpoints goes on; one that gave no reply logged the cell out.
        if (result != kCellNoReply)
            PostCommand(CellCommand::Status);
        break;
    case CellCommand::Status:
        if (result == kCellOk)
            OnStatusDone(talkButton, talkToMe);
        break;
    case CellCommand::Frame:
        if (!OnFrameDone(result))
            return;
        break;
    case CellCommand::CenterOn:
    case CellCommand::Zoom:
        if (result == kCellOk)
            UpdatePositionTexts();
        break;
    default:
        break;
    }
    if (m_statusText != textBefore || (!m_statusText.isEmpty() && m_retryTime != retryBefore) ||
        m_bottomStart != bottomBefore)
        update();
    else if (code == CellCommand::Frame && result > 0 && m_statusText.isEmpty())
        update(GetVideoRect()); // only the picture changed: the caption and the frame stay as drawn
}

void CBuddyWnd::OnNoReply() {
    // A host that answered the login and then stopped is there, but sends nothing.
    QString text = m_answered ? QString::asprintf("Remote video at\n %s:%d\nstopped sending.\n\n",
                                                  m_state.host.c_str(), m_port)
                              : QString::asprintf("Could not connect to remote video at\n %s:%d\n\n",
                                                  m_state.host.c_str(), m_port);
    std::int64_t wait = 5;
    if (m_attempts > 0) {
        text += QString::asprintf("Connection attempt: %d of 3", 4 - m_attempts);
        --m_attempts;
    } else {
        m_attempts = 3;
        text += "All 3 connection attempts failed.";
        wait = 60;
    }
    m_statusText = text;
    m_loggedIn = false;
    EnableVoiceButton(FALSE);
    StartRetry(wait);
    update();
}

void CBuddyWnd::OnLoginDone(CellCommand code, int result) {
    if (result == kCellOk) {
        m_answered = true;
        PostCommand(CellCommand::Viewpoints);
        return;
    }
    if (result != kCellRefused && result != kCellLookupFailed)
        return;
    m_loggedIn = false;
    if (code == CellCommand::GuestLogin) {
        m_statusText = "Unable to log in as Guest.\n\nAttempting full-user connection...";
        PostCommand(CellCommand::Login);
        return;
    }
    if (result == kCellRefused)
        m_statusText = QString::asprintf("Could not communicate to remote\nvideo at %s:%d",
                                         m_state.host.c_str(), m_port);
    else
        m_statusText = "Could not obtain Navilo:\n" + QString::fromStdString(m_state.errorMessage);
    StartRetry(120);
}

bool CBuddyWnd::OnFrameDone(int result) {
    if (result == kCellCutShort) {
        // The host answered but the frame came cut short: dropped, the last picture stays and the
        // next frame is asked for at the frame period; only cuts that persist log the cell out.
        if (++m_cutFrames < kMaxCutFramesInARow)
            return true;
        m_cutFrames = 0;
        m_statusText = QString::asprintf("Remote video at\n %s:%d\nsent %d incomplete pictures in a row.",
                                         m_state.host.c_str(), m_port, kMaxCutFramesInARow);
        m_loggedIn = false;
        EnableVoiceButton(FALSE);
        StartRetry(10);
        update();
        return false;
    }
    m_cutFrames = 0;
    if (result > 0) {
        // Connections are counted until a frame comes, not until a login: a host that logs the
        // cell in and then sends nothing reaches the long wait.
        m_attempts = 3;
        return true;
    }
    if (result != kCellRefused)
        return true;
    // A reply larger than the frame buffer, or a frame beyond the decoder's bounds.
    m_statusText = "Communication error while getting a picture.";
    m_loggedIn = false;
    EnableVoiceButton(FALSE);
    StartRetry(10);
    update();
    return false;
}

void CBuddyWnd::OnStatusDone(int talkButton, int talkToMe) {
    ++m_statuses;
    // A hidden cell fetches no frames: there its host's status replies tell that the host sends.
    if (!isVisible())
        m_attempts = 3;
    // A host reporting no frame rate (or a negative one) is asked once a second.
    const int rate = std::max(m_state.frameRate, 1);
    if (!m_loggedIn) {
        m_loggedIn = true;
        m_cutFrames = 0;
        m_lastFrameRate = rate;
        m_framePeriod = std::max(1000 / rate, 1);
        std::printf("framerate: %d\n", rate);
        m_window.SetTimer(kFrameTimer, static_cast<UINT>(m_framePeriod));
        m_window.SetTimer(kStatusTimer, 1000);
        if (!m_controlsCreated) {
            m_controlsCreated = true;
            m_viewpointsDlg =
                std::make_unique<CViewpointsDlg>(this, m_window.Id(), "Guard Tour : " + m_displayName);
            CreateControls();
        }
    } else {
        if (rate != m_lastFrameRate) {
            m_lastFrameRate = rate;
            m_framePeriod = std::max(1000 / rate, 1);
            m_window.SetTimer(kFrameTimer, static_cast<UINT>(m_framePeriod));
        }
        UpdatePositionTexts();
    }
    TakeTalkStatus(talkButton, talkToMe);
}

void CBuddyWnd::OnTalkDisabled() {
    if (m_voice && m_voice->QueryCallState(CallTag()) == S_OK)
        m_voice->HangUp();
}

void CBuddyWnd::OnTalkRequest(int talkToMe) {
    if (talkToMe == 1)
        StartTalk();
    else if (talkToMe == -1)
        StopTalk();
}

void CBuddyWnd::OnTimer(UINT_PTR id) {
    if (id == kRetryTimer) {
        // A cell that logged out asks its host nothing but this login, at its time.
        if (Now() > m_retryTime && WorkerIdle()) {
            Connect();
        } else {
            update();
        }
        return;
    }
    // The frame and status timers run only while logged in; a tick queued before a logout is let go.
    if (!m_loggedIn)
        return;
    if (m_pending && WorkerIdle()) {
        PostCommand(*m_pending);
        m_pending.reset();
        return;
    }
    if (id == kFrameTimer && isVisible() && WorkerIdle()) {
        {
            std::lock_guard lock(m_shared->frameLock);
            m_shared->area = GetVideoRect().size();
        }
        PostCommand(CellCommand::Frame);
    } else if (id == kStatusTimer) {
        // Frame periods that divide a second make both timers fire together, the frame first: a
        // status read that finds the worker busy waits as a pending command instead of being lost.
        if (WorkerIdle())
            PostCommand(CellCommand::Status);
        else if (!m_pending)
            m_pending = CellCommand::Status;
    }
}

int CBuddyWnd::UpdateConnection(const QString& name, const std::string& address, int port,
                                const std::string& user, const std::string& password) {
    std::string lower = address;
    for (char& c : lower)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if ((lower != m_state.host && lower != m_remoteAccess) || port != m_port || user != m_user ||
        password != m_password)
        return 1;
    if (name != m_displayName) {
        m_displayName = name;
        update();
    }
    // The user's Connect does not wait out a retry: it logs in at once, unless a login is under way.
    if (!m_loggedIn && WorkerIdle()) {
        Connect();
        update(); // the countdown goes
    }
    return 0;
}

void CBuddyWnd::SetFrameHidden(BOOL hidden) {
    m_controlsHidden = hidden;
    m_frameHidden = hidden;
    LayoutControls();
    update();
}

void CBuddyWnd::EnableVoiceButton(BOOL allowed) {
    if (!m_controlsCreated)
        return;
    // The status requests carry whether this machine can talk at all, not whether the button is on:
    // a camera told "no" answers "disabled", which would keep the button off for good.
    if (!m_voice || m_voice->IsVoIpEnabled() != S_OK) {
        m_voiceEnabled = false;
        m_talkAllowed = false;
    } else {
        m_voiceEnabled = true;
        m_talkAllowed = allowed && m_lastTalkButton != -1;
    }
    m_talkButtonEnabled = m_talkAllowed && !IsLocalAddress(m_state.host);
    if (QWidget* button = Control(2006)) {
        button->setEnabled(m_talkButtonEnabled);
        button->update();
    }
}

void CBuddyWnd::SetTalking(BOOL on) {
    m_talking = on;
    if (auto* button = dynamic_cast<CMyCheckButton*>(Control(2006))) {
        button->SetCheck(on ? 1 : 0);
        button->update();
    }
}

void CBuddyWnd::resizeEvent(QResizeEvent* event) {
    CRLBaseWnd::resizeEvent(event);
    LayoutControls();
}

void CBuddyWnd::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect video = GetVideoRect();
    if (m_statusText.isEmpty()) {
        {
            std::lock_guard lock(m_shared->frameLock);
            if (m_shared->frameSerial != m_imageSerial) {
                m_imageSerial = m_shared->frameSerial;
                m_image = m_shared->picture;
                m_frameSize = m_shared->pictureSize;
                ++m_decodes;
            }
        }
        if (!m_image.isNull()) {
            // Placed by the frame's own size, as the camera sent it. The worker decoded the picture
            // at that place's size; one decoded before the cell's size changed is scaled into it.
            QSize size = CFrameDecoder::Fitted(m_frameSize, video.size());
            m_imageRect = QRect(QPoint(video.left() + (video.width() - size.width()) / 2,
                                       video.top() + (video.height() - size.height()) / 2),
                                size);
            // Black only around the picture: it covers its own place.
            for (const QRect& around : event->region() - QRegion(m_imageRect))
                painter.fillRect(around, Qt::black);
            painter.drawImage(m_imageRect, m_image);
        } else {
            painter.fillRect(rect(), Qt::black);
        }
    } else {
        painter.fillRect(rect(), Qt::black);
        QString text = m_statusText;
        const std::int64_t left = m_retryTime - Now();
        if (m_retryTime && left > 0)
            text += QString::asprintf("\n\nWill retry again in %d seconds...", static_cast<int>(left));
        DrawStatusText(painter, text);
    }
    // The caption and the frame lie outside the video area: a repaint of the picture alone leaves them.
    if (!video.contains(event->rect()))
        DrawFrame(painter, m_displayName, m_frameColor, kSelectedColor, 227);
}

void CBuddyWnd::keyPressEvent(QKeyEvent* event) {
    if (!m_loggedIn)
        return;
    const bool pad = event->modifiers() & Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_End:
        ZoomTo100();
        break;
    case Qt::Key_Home:
        Home();
        break;
    case Qt::Key_Left:
        PanLeft();
        break;
    case Qt::Key_Up:
        TiltUp();
        break;
    case Qt::Key_Right:
        PanRight();
        break;
    case Qt::Key_Down:
        TiltDown();
        break;
    // The main keyboard's "=+" and "-_" keys zoom with or without Shift, as the keypad's.
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        ZoomIn();
        break;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        ZoomOut();
        break;
    case Qt::Key_1:
        if (pad)
            ZoomTo100();
        break;
    case Qt::Key_7:
        if (pad)
            Home();
        break;
    case Qt::Key_4:
        if (pad)
            PanLeft();
        break;
    case Qt::Key_8:
        if (pad)
            TiltUp();
        break;
    case Qt::Key_6:
        if (pad)
            PanRight();
        break;
    case Qt::Key_2:
        if (pad)
            TiltDown();
        break;
    default:
        CRLBaseWnd::keyPressEvent(event);
    }
}

void CBuddyWnd::mousePressEvent(QMouseEvent* event) {
    setFocus();
    const QPoint at = event->position().toPoint();
    if (at.y() < kCaptionHeight)
        platform::PostMessage(m_parentWindow, WM_APP_CELL, 0, m_cellId);
    if (!m_imageRect.contains(at) || m_image.isNull() || m_imageRect.width() <= 0)
        return;
    const int dx = at.x() - (m_imageRect.left() + m_imageRect.width() / 2);
    const int dy = at.y() - (m_imageRect.top() + m_imageRect.height() / 2);
    const double s = static_cast<double>(m_frameSize.width()) / m_imageRect.width();
    if (m_state.trackingMode == 0) {
        Act(-static_cast<int>(s * dx), static_cast<int>(s * dy), m_zoom, 5, CellCommand::CenterOn);
    } else if (m_state.trackingMode == 1 && m_state.track) {
        int x = m_frameSize.width() / 2 + static_cast<int>(s * dx);
        int y = m_frameSize.height() / 2 + static_cast<int>(s * dy);
        if (m_frameSize.width() >= 640) {
            x = std::max(176 + static_cast<int>(s * dx), 0);
            y = std::max(144 + static_cast<int>(s * dy), 0);
        }
        Act(x, y, m_zoom, 5, CellCommand::TrackingPoint);
    }
}

void CBuddyWnd::focusInEvent(QFocusEvent*) {
    m_frameColor = kSelectedColor;
    update();
}

void CBuddyWnd::focusOutEvent(QFocusEvent*) {
    m_frameColor = Qt::black;
    update();
}

std::u16string CBuddyWnd::CallTag() const {
    return QString::asprintf("gridvue_buddy_wnd_id=%d", m_cellId).left(255).toStdU16String();
}

void CBuddyWnd::StartTalk() {
    platform::PostMessage(m_parentWindow, WM_APP_TALKING, 0, m_cellId);
    if (!m_voice || m_voice->IsVoIpEnabled() != S_OK)
        return;
    VoiceCallInfo info;
    m_voice->GetCallInfo(info);
    const std::string path =
        "/VoIP/voip_start.php?UserID=" + m_state.userId + "&port=" + std::to_string(info.values[1]);
    m_voip.Request(m_state.host, m_port, "GET /" + path + " HTTP/1.0\r\n\r\n", m_window.Id(), kVoiceSocket,
                   0);
}

void CBuddyWnd::StopTalk() {
    const std::string path = "/VoIP/voip_stop.php?UserID=" + m_state.userId;
    m_voip.Request(m_state.host, m_port, "GET /" + path + " HTTP/1.0\r\n\r\n", m_window.Id(), kVoiceSocket,
                   1);
}

void CBuddyWnd::OnVoiceSocket(WPARAM wParam, LPARAM lParam) {
    std::string reply;
    if (!ReadVoiceStartReply(m_voip, wParam, lParam, reply))
        return;
    std::string succ;
    if (!GetVoiceReplyValue(reply, "succ=", succ)) {
        SetTalking(FALSE);
        return;
    }
    if (succ.find("false") != std::string::npos) {
        SetTalking(FALSE);
        std::string reason;
        if (GetVoiceReplyValue(reply, "reason=", reason))
            platform::MessageBox(m_window.Id(), PlainBoxText(reason), "Gridvue", MB_OK);
        return;
    }
    if (succ.find("true") == std::string::npos)
        return;
    std::string port;
    if (!GetVoiceReplyValue(reply, "port=", port)) {
        SetTalking(FALSE);
        platform::MessageBox(m_window.Id(), "Cannot get reomte UDP port", "Gridvue", MB_OK);
        return;
    }
    if (m_voice)
        m_voice->PlaceCall(QString::fromStdString(m_state.host).toStdU16String(), std::atoi(port.c_str()),
                           CallTag());
}
