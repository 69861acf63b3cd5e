#pragma once
// CPlayPanel: the play panel below the view. It owns the play list and plays it on a timer (speed
// in ticks per second, step in frames per tick), with a position slider, play/pause and rewind, and
// the "Copy" and "Print..." commands.
//
// Threads: the panel lives on the GUI thread (PaintView, Tick and the adoption of a list check it,
// common/Precondition.h). ScanRoot and BuildPlayList may run on a worker: they
// build a new list apart, touching no widget and nothing the painter reads, and the GUI thread adopts
// it; StartPlaying, Stop, EnableControls and ShowStatus called from a worker are queued to the GUI
// thread.

#include "player/PlayerParts.h"
#include "player/SurVideoPlayList.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <mutex>

class QComboBox;
class QPushButton;
class CMySliderCtrl;

class CPlayPanel : public QWidget {
    Q_OBJECT
public:
    explicit CPlayPanel(QWidget* parent);
    ~CPlayPanel() override;

    void SetView(QWidget* view) { m_view = view; }
    QWidget* View() const { return m_view; }
    void SetPrinter(std::shared_ptr<IFramePrinter> printer) { m_printer = std::move(printer); }

    // Resets and starts playback from frame 0 of the play list just built.
    void StartPlaying();
    // Not ready, timer stopped, controls disabled, the view repainted (it shows the status text).
    void Stop();
    void EnableControls(BOOL enable);
    // Not ready; the text becomes the status text and is shown.
    void ShowStatus(const std::string& text);
    // The view's painting: the current frame, or the status text.
    void PaintView(QPainter& painter, const QRect& client);

    // Rebuild the day list from root and the play list of a window (day "YYYYMMDD", time "HHMMSS",
    // duration in seconds). Any thread; the GUI thread has adopted the result when they return TRUE
    // on it, and adopts it soon after on a worker's call. stop is asked between folders: true ends
    // them with FALSE (a stopped scan leaves no days, a stopped play list is not adopted).
    BOOL ScanRoot(const std::string& root, std::vector<ArchiveDay>& days, std::function<bool()> stop = {});
    BOOL BuildPlayList(const std::string& day, const std::string& time, int duration,
                       std::function<bool()> stop = {});

    // One tick of the play timer: draws the current frame and steps on.
    void Tick();

    // The play list shown (GUI thread).
    CSurVideoPlayList& PlayList() { return *m_list; }
    int Current() const { return m_current; }
    // The frame the view shows: the number last drawn (-1: none since the play list started).
    int Shown() const { return m_shown; }
    int Count() const { return m_count; }
    int Step() const { return m_step; }
    int PeriodMs() const { return m_timer.interval(); }
    bool IsPlaying() const { return m_playing; }
    bool IsReady() const { return m_ready; }
    CMySliderCtrl* Slider() const { return m_slider; }

signals:
    // A frame of another size was drawn (queued: the painting has ended).
    void frameSizeChanged(int width, int height);

protected:
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Runs f on the GUI thread: at once there, queued from elsewhere.
    template <class F> void OnGuiThread(F f);
    void Adopt(std::shared_ptr<CSurVideoPlayList> list);
    void OnPlayPause();
    void OnRewind();
    int FrameOnView() const;
    void OnCopy();
    void OnPrint();
    void OnSpeed();
    void OnSliderMoved(int position);
    void Repaint();

    std::shared_ptr<CSurVideoPlayList> m_list;
    // The day list as the last scan or play list left it; workers copy it under the lock.
    std::mutex m_daysLock;
    std::string m_root;
    std::vector<ArchiveDay> m_days;

    QTimer m_timer;
    QWidget* m_view = nullptr;
    std::shared_ptr<IFramePrinter> m_printer;
    CMySliderCtrl* m_slider = nullptr;
    QPushButton* m_play = nullptr;
    QPushButton* m_rewind = nullptr;
    QPushButton* m_copy = nullptr;
    QPushButton* m_print = nullptr;
    QComboBox* m_speed = nullptr;
    QComboBox* m_stepList = nullptr;
    bool m_playing = true;
    bool m_ready = false;
    bool m_dragging = false;
    int m_current = 0; // drawn at the next tick
    int m_shown = -1;
    int m_count = 0;
    int m_step = 1;
    QSize m_lastSize{0, 0};
};
