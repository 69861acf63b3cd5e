#pragma once
// The preview: the capture thread leaves the newest frame in a slot. On an X server that takes shared
// memory the widget has a window of its own and the capture thread itself scales the visible part of
// each frame straight into a buffer the server reads (CX11VideoOutput) and puts it on that window: no
// thread wakes for it, no paint through Qt's backing store, no copy of the picture, no wait for the
// server. The widget publishes where to draw (window, size, visible area) under the slot's draw lock
// whenever that changes on the GUI thread, and withdraws it under the same lock before its window can
// go (hide, a move into another parent, destruction), so no put reaches a window that is gone and
// nothing the capture thread uses is freed meanwhile. The GUI thread's exposures, resizes and grabs
// take that lock too; its wait for it is bounded by one frame's scale and put.
//
// Otherwise (no such server, the server refused our pictures, the picture found both of the server's
// buffers busy, or the widget is hidden) the slot wakes the widget on the GUI thread (one posted event
// per batch of frames, none while nothing new comes); the widget scales the frame to its rectangle
// once, on its own thread, and paints that picture as it is. The slot and the widget hold the frame
// itself (shared, never changed once published), not copies of it. The widget leaves the slot under
// the slot's reader lock before it goes, so the capture thread never posts to a widget that is gone,
// and Qt drops an event posted to it before; the widget may be destroyed by its parent at any time.

#include "outside/capturio/Frame.h"

#include <QEvent>
#include <QImage>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace capturio {

class CFrameSlot {
public:
    CFrameSlot() = default;
    ~CFrameSlot();
    CFrameSlot(const CFrameSlot&) = delete;
    CFrameSlot& operator=(const CFrameSlot&) = delete;

    // From the capture thread: keeps the frame, if a widget wants it.
    void Put(FramePtr frame);
    // The newest frame when it is newer than seq (seq is then updated); null otherwise.
    FramePtr Take(std::uint64_t& seq);
    void SetWanted(bool wanted);
    // The object Put posts a FrameEvent() to (on its thread) when a frame came after the last Take;
    // null: none. A posted event rather than a queued call: no method looked up by name per frame.
    // Set, and Take called, on the reader's thread: the event Put posts is made there.
    void SetReader(QObject* reader);
    static QEvent::Type FrameEvent();
    // What Put calls (on the capture thread, under DrawLock()) to put the frame on the screen itself;
    // true: drawn, nobody is woken. Returns once no call of the one it replaces runs any more.
    void SetDrawer(std::function<bool(const CFrame&)> drawer);
    std::mutex& DrawLock() { return m_drawLock; }
    // The newest frame (null before the first), not taken.
    FramePtr Newest();

private:
    std::atomic<bool> m_wanted{false};
    // Held while the drawer runs (lock order: m_drawLock, m_lock).
    std::mutex m_drawLock;
    std::function<bool(const CFrame&)> m_drawer;
    // m_drawer is set: without one, Put takes the draw lock not at all.
    std::atomic<bool> m_hasDrawer{false};
    // Guards m_reader, which Put posts to after it left m_lock (lock order: m_readerLock, m_lock).
    std::mutex m_readerLock;
    QObject* m_reader = nullptr;
    // Under m_lock: a reader is set, and an event is posted to it that has not taken the frame yet.
    bool m_hasReader = false;
    bool m_posted = false;
    // Under m_lock: the event the next post hands to the reader, made on the reader's thread (by
    // SetReader and Take), so that the capture thread only passes it on. An event the capture thread
    // made itself would be first read by the reader's event filters, a hand-over through Qt's queue
    // that the race detector cannot see.
    QEvent* m_event = nullptr;
    std::mutex m_lock;
    FramePtr m_frame;
    std::uint64_t m_seq = 0;
};

class CX11VideoOutput;

class CVideoWidget : public QWidget {
    Q_OBJECT
public:
    CVideoWidget(std::shared_ptr<CFrameSlot> slot, QWidget* parent);
    ~CVideoWidget() override;

    // The frame shown now (null before the first); drawn straight, the slot's newest.
    FramePtr Frame() const;

    // Takes the newest frame from the slot (on the slot's FrameEvent()).
    Q_INVOKABLE void TakeFrame();

    // Pictures go to the X server straight (see above), not through Qt's painting.
    bool DrawsStraight() const { return m_direct != nullptr; }
    QPaintEngine* paintEngine() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    // Where the capture thread draws (under the slot's draw lock); none while hidden.
    struct Target {
        bool valid = false;
        std::uint32_t window = 0;
        int width = 0;
        int height = 0;
        QRect area; // the visible part
    };

    void ScaleFrame();
    // The area's part of frame scaled to w x h into image (pitch pixels a row); black without a
    // frame. stream: the picture is for the X server (see ConvertRow). Drawn straight, the column
    // table is the capture thread's too: the caller holds the slot's draw lock.
    void ScaleInto(const CFrame* frame, QRgb* image, int pitch, int w, int h, const QRect& area, bool stream);
    // The target as the widget stands now (GUI thread); none when hidden.
    Target CurrentTarget();
    // Publishes the target (under the draw lock) and withdraws it when hidden; returns that lock
    // still held, or none when the widget no longer draws straight.
    std::unique_lock<std::mutex> PublishTarget();
    // On the capture thread, under the draw lock: the frame's visible part scaled into the server's
    // buffer and put on the window; false when it could not (see above).
    bool DrawFrame(const CFrame& frame);
    // GUI thread: publishes the target and puts the newest frame; again=true puts the last picture
    // again when it is of the widget's size and covers the visible part.
    void DrawStraight(bool again);
    void StopDrawingStraight();

    std::shared_ptr<CFrameSlot> m_slot;
    FramePtr m_frame;
    std::uint64_t m_seq = 0;
    // m_frame scaled to the widget and turned top-down (nearest pixel, as the painter scaled it).
    QImage m_picture;
    // Per target column, the byte offset of its source pixel in a row, for frames m_columnsFrom wide.
    std::vector<int> m_columns;
    int m_columnsFrom = 0;
    // Set and reset on the GUI thread; used by the capture thread only through the drawer.
    std::unique_ptr<CX11VideoOutput> m_direct;
    Target m_target;
    // A picture that found both of the server's buffers busy waits for the next frame or a retry.
    bool m_retryArmed = false;
};

} // namespace capturio
