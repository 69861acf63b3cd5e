/*
 * The panel lays out its controls at fixed positions and wires them to its slots. It plays the
 * shared play list on m_timer: each tick repaints the view, which draws m_current, then advances
 * by m_step. Only m_root and m_days are shared with workers, under m_daysLock. A list is built on
 * a worker as a separate object and handed to Adopt on the GUI thread through OnGuiThread.
 * StartPlaying must follow a build: it takes the frame count, resets to frame 0 and marks the
 * panel ready. m_shown keeps the frame last drawn so Copy and Print act on what is visible.
 */
#include "player/PlayPanel.h"

#include "common/Precondition.h"
#include "player/MySliderCtrl.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QThread>

CPlayPanel::CPlayPanel(QWidget* parent) : QWidget(parent), m_list(std::make_shared<CSurVideoPlayList>()) {
    setObjectName("playPanel");
    resize(462, 75);
    m_slider = new CMySliderCtrl(this);
    m_slider->setGeometry(0, 10, 462, 24);
    // An empty range until a list is played.
    m_slider->setRange(0, 0);
    m_play = new QPushButton(">", this);
    m_play->setObjectName("play");
    m_play->setGeometry(0, 42, 40, 25);
    m_rewind = new QPushButton("| <<", this);
    m_rewind->setObjectName("rewind");
    m_rewind->setGeometry(44, 42, 40, 25);
    // Each label as wide as its text in the font it has, its list right after it.
    auto* speedLabel = new QLabel("Speed", this);
    speedLabel->setGeometry(92, 46, std::max(36, speedLabel->sizeHint().width()), 18);
    m_speed = new QComboBox(this);
    m_speed->setObjectName("speed");
    m_speed->setGeometry(speedLabel->geometry().right() + 3, 42, 50, 25);
    for (const char* s : {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "20", "30", "40", "50"})
        m_speed->addItem(s);
    // Index 5 is "6", so playback defaults to 6 ticks per second, about 166 ms each.
    m_speed->setCurrentIndex(5);
    auto* stepLabel = new QLabel("Step", this);
    stepLabel->setGeometry(m_speed->geometry().right() + 9, 46, std::max(30, stepLabel->sizeHint().width()),
                           18);
    m_stepList = new QComboBox(this);
    m_stepList->setObjectName("step");
    m_stepList->setGeometry(stepLabel->geometry().right() + 3, 42, 50, 25);
    for (int i = 1; i <= 10; ++i)
        m_stepList->addItem(QString::number(i));
    m_stepList->setCurrentIndex(0);
    m_copy = new QPushButton("Copy", this);
    m_copy->setObjectName("copy");
    m_copy->setGeometry(320, 42, 60, 25);
    m_print = new QPushButton("Print...", this);
    m_print->setObjectName("print");
    m_print->setGeometry(386, 42, 70, 25);

    connect(&m_timer, &QTimer::timeout, this, &CPlayPanel::Tick);
    connect(m_play, &QPushButton::clicked, this, &CPlayPanel::OnPlayPause);
    connect(m_rewind, &QPushButton::clicked, this, &CPlayPanel::OnRewind);
    connect(m_copy, &QPushButton::clicked, this, &CPlayPanel::OnCopy);
    connect(m_print, &QPushButton::clicked, this, &CPlayPanel::OnPrint);
    connect(m_speed, &QComboBox::currentIndexChanged, this, &CPlayPanel::OnSpeed);
    // Index i of the step list means i + 1 frames per tick.
    connect(m_stepList, &QComboBox::currentIndexChanged, this, [this](int i) { m_step = i + 1; });
    connect(m_slider, &QSlider::sliderMoved, this, &CPlayPanel::OnSliderMoved);
    // While set, Tick does nothing, so the timer does not move the frame under the user's drag.
    connect(m_slider, &QSlider::sliderPressed, this, [this] { m_dragging = true; });
    connect(m_slider, &QSlider::sliderReleased, this, [this] { m_dragging = false; });
    // On these actions the slider has not yet taken its new value, so the call is queued until it
    // has.
    connect(m_slider, &QSlider::actionTriggered, this, [this](int action) {
        if (action == QAbstractSlider::SliderSingleStepAdd ||
            action == QAbstractSlider::SliderSingleStepSub || action == QAbstractSlider::SliderToMinimum ||
            action == QAbstractSlider::SliderToMaximum)
            QMetaObject::invokeMethod(
                this, [this] { OnSliderMoved(m_slider->value()); }, Qt::QueuedConnection);
    });
    m_playing = true;
    m_ready = false;
}

CPlayPanel::~CPlayPanel() = default;

template <class F> void CPlayPanel::OnGuiThread(F f) {
    // thread() is the thread this panel lives in.
    if (QThread::currentThread() == thread())
        f();
    else
        QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection);
}

void CPlayPanel::Repaint() {
    if (m_view)
        m_view->repaint();
}

void CPlayPanel::StartPlaying() {
    OnGuiThread([this] {
        const int speed = m_speed->currentText().toInt();
        m_step = m_stepList->currentIndex() + 1;
        // Disabling stops the timer and resets the slider, so the timer is started only after it.
        EnableControls(FALSE);
        m_ready = false;
        // The speed comes from the list text: "20" gives a 50 ms period; 0 or a non-number gives
        // one tick per second.
        m_timer.start(1000 / (speed > 0 ? speed : 1));
        m_playing = true;
        m_play->setText("| |");
        m_count = m_list->GetFrameCount();
        // The range ends at the count, not count - 1; OnSliderMoved clamps positions to the last
        // frame.
        m_slider->setRange(0, m_count);
        m_current = 0;
        // -1 until the next paint, so FrameOnView falls back to m_current.
        m_shown = -1;
        m_slider->setValue(0);
        m_ready = true;
        EnableControls(TRUE);
        // The view leaves the status text now, not at the first tick: playback paused before that
        // tick would keep the text over a list that is built.
        Repaint();
    });
}

void CPlayPanel::Stop() {
    OnGuiThread([this] { EnableControls(FALSE); });
}

void CPlayPanel::EnableControls(BOOL enable) {
    // Already on the GUI thread inside StartPlaying, so this runs at once there.
    OnGuiThread([this, enable] {
        if (enable) {
            for (QWidget* w : std::initializer_list<QWidget*>{m_slider, m_play, m_rewind, m_copy, m_print,
                                                              m_speed, m_stepList})
                w->setEnabled(true);
            return;
        }
        // Not ready, so the repaint below shows the status text.
        m_ready = false;
        m_timer.stop();
        m_slider->setRange(0, 0);
        m_slider->setValue(0);
        for (QWidget* w : std::initializer_list<QWidget*>{m_slider, m_play, m_rewind, m_copy, m_print,
                                                          m_speed, m_stepList})
            w->setEnabled(false);
        Repaint();
    });
}

void CPlayPanel::ShowStatus(const std::string& text) {
    OnGuiThread([this, text] {
        m_ready = false;
        m_list->SetStatusText(text);
        Repaint();
    });
}

void CPlayPanel::PaintView(QPainter& painter, const QRect& client) {
    CORVANTA_PRECONDITION(IsGuiThread(), "CPlayPanel: GUI thread only");
    if (m_ready)
        m_shown = m_current;
    m_list->ShowFrame(m_current, painter, client, m_ready ? TRUE : FALSE, [this](int width, int height) {
        QMetaObject::invokeMethod(
            this, [this, width, height] { emit frameSizeChanged(width, height); }, Qt::QueuedConnection);
    });
}

BOOL CPlayPanel::ScanRoot(const std::string& root, std::vector<ArchiveDay>& days,
                          std::function<bool()> stop) {
    // The scan runs on a local list; only its results are copied under the lock.
    CSurVideoPlayList scan;
    scan.SetStopCheck(std::move(stop));
    const BOOL found = scan.ScanDays(root, days);
    {
        std::lock_guard lock(m_daysLock);
        m_root = root;
        m_days = scan.Days();
    }
    return found;
}

BOOL CPlayPanel::BuildPlayList(const std::string& day, const std::string& time, int duration,
                               std::function<bool()> stop) {
    auto list = std::make_shared<CSurVideoPlayList>();
    list->SetStopCheck(std::move(stop));
    {
        std::lock_guard lock(m_daysLock);
        // The new list starts from the current days, so folders already examined are reused.
        list->SetDays(m_days);
    }
    const BOOL built = list->Generate(day, time, duration);
    {
        // What the examination found stays for the next play list.
        std::lock_guard lock(m_daysLock);
        // Stored even when the build fails or is stopped.
        m_days = list->Days();
    }
    if (!built)
        return FALSE;
    // The shared_ptr copy keeps the list alive until the queued Adopt runs.
    OnGuiThread([this, list] { Adopt(list); });
    return TRUE;
}

void CPlayPanel::Adopt(std::shared_ptr<CSurVideoPlayList> list) {
    CORVANTA_PRECONDITION(IsGuiThread(), "CPlayPanel: GUI thread only");
    // Carries the status text over from the list being replaced.
    list->SetStatusText(m_list->Player().GetStatusText());
    m_list = std::move(list);
    m_count = m_list->GetFrameCount();
}

void CPlayPanel::Tick() {
    CORVANTA_PRECONDITION(IsGuiThread(), "CPlayPanel: GUI thread only");
    // No frames, or the user is dragging the thumb.
    if (m_dragging || m_count <= 0)
        return;
    if (m_view && m_playing) {
        Repaint();
        m_current += m_step;
        // Wraps to the start: with 10 frames, step 3 and current 8, the next is 11, which becomes
        // 0.
        if (m_current > m_count - 1)
            m_current = 0;
        m_slider->setValue(m_current);
    }
}

void CPlayPanel::OnPlayPause() {
    // The button shows "| |" while playing and ">" while paused.
    m_playing = !m_playing;
    m_play->setText(m_playing ? "| |" : ">");
    m_slider->setFocus();
}

void CPlayPanel::OnRewind() {
    m_playing = false;
    m_current = 0;
    m_slider->setValue(0);
    Repaint();
    m_play->setText(">");
    m_slider->setFocus();
}

int CPlayPanel::FrameOnView() const {
    // A tick draws a frame and then steps on: what a person copies or prints is what the view shows.
    return m_shown >= 0 ? m_shown : m_current;
}

void CPlayPanel::OnCopy() {
    // Passes readiness on, as PaintView does.
    const QImage image = m_list->CopyFrame(FrameOnView(), m_ready ? TRUE : FALSE);
    if (!image.isNull())
        QApplication::clipboard()->setImage(image);
}

void CPlayPanel::OnPrint() {
    // With no printer set, Print... does nothing.
    if (!m_printer)
        return;
    std::vector<BYTE> bytes;
    m_list->GetFrameBytes(FrameOnView(), bytes);
    m_printer->Show(window(), bytes);
}

void CPlayPanel::OnSpeed() {
    // Also before a play list exists: its ticks do nothing until one is built.
    const int speed = m_speed->currentText().toInt();
    // 1000 / speed: "3" gives 333 ms.
    m_timer.start(1000 / (speed > 0 ? speed : 1));
}

void CPlayPanel::OnSliderMoved(int position) {
    // False for a click jump, which emits sliderMoved while the button is not held down. True
    // during a drag, so ticks stay blocked.
    m_dragging = m_slider->isSliderDown();
    // Position count, the slider's maximum, becomes count - 1; with no frames the result is 0.
    m_current = std::max(0, std::min(position, m_count - 1));
    Repaint();
}

void CPlayPanel::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        // Queued so the toggle runs after the key event. Auto-repeats are ignored, so holding
        // space toggles only once.
        QMetaObject::invokeMethod(
            this, [this] { OnPlayPause(); }, Qt::QueuedConnection);
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void CPlayPanel::resizeEvent(QResizeEvent* event) {
    const QSize size = event->size();
    // The first resize only records the size. After that, Copy and Print move by the change in
    // width, keeping their gap to the right edge: 462 to 562 moves Copy from 320 to 420. The
    // slider spans the full width.
    if (m_lastSize.width() != 0 && m_lastSize.height() != 0 && size.width() != 0 && size.height() != 0) {
        const int dx = size.width() - m_lastSize.width();
        m_copy->move(m_copy->x() + dx, m_copy->y());
        m_print->move(m_print->x() + dx, m_print->y());
        m_slider->setGeometry(0, 10, size.width(), m_slider->height());
    }
    m_lastSize = size;
    QWidget::resizeEvent(event);
}
