#pragma once
// The preview: the capture thread leaves the newest frame in a slot, which wakes the widget on the
// GUI thread (one posted event per batch of frames, none while nothing new comes); the widget scales
// the frame to its rectangle once, on its own thread, and paints that picture as it is. On an X
// server that takes shared memory the widget has a window of its own and scales the frame straight
// into a buffer the server reads (CX11VideoOutput), which it puts on that window as soon as the frame
// came: no paint through Qt's backing store, no copy of the picture, no wait for the server. The slot and
// the widget hold the frame itself (shared, never changed once published), not copies of it. The
// widget leaves the slot under the slot's reader lock before it goes, so the capture thread never posts
// to a widget that is gone, and Qt drops an event posted to it before; the widget may be destroyed by its
// parent at any time.

#include "outside/capturio/Frame.h"

#include <QEvent>
#include <QImage>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace capturio {

class CFrameSlot {
public:
    // From the capture thread: keeps the frame, if a widget wants it.
    void Put(FramePtr frame);
    // The newest frame when it is newer than seq (seq is then updated); null otherwise.
    FramePtr Take(std::uint64_t& seq);
    void SetWanted(bool wanted);
    // The object Put posts a FrameEvent() to (on its thread) when a frame came after the last Take;
    // null: none. A posted event rather than a queued call: no method looked up by name per frame.
    void SetReader(QObject* reader);
    static QEvent::Type FrameEvent();

private:
    std::atomic<bool> m_wanted{false};
    // Guards m_reader, which Put posts to after it left m_lock (lock order: m_readerLock, m_lock).
    std::mutex m_readerLock;
    QObject* m_reader = nullptr;
    // Under m_lock: a reader is set, and an event is posted to it that has not taken the frame yet.
    bool m_hasReader = false;
    bool m_posted = false;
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

    // The frame shown now (null before the first).
    FramePtr Frame() const { return m_frame; }

    // Takes the newest frame from the slot (on the slot's FrameEvent()).
    Q_INVOKABLE void TakeFrame();

    // Pictures go to the X server straight (see above), not through Qt's painting.
    bool DrawsStraight() const { return m_direct != nullptr; }
    QPaintEngine* paintEngine() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ScaleFrame();
    // The area's part of m_frame scaled to w x h into image (pitch pixels a row); black without a
    // frame. stream: the picture is for the X server (see ConvertRow).
    void ScaleInto(QRgb* image, int pitch, int w, int h, const QRect& area, bool stream);
    // Scales the visible part of the frame into the X server's buffer and puts it on the window;
    // again=true puts the last picture again when it is of the widget's size and covers that part.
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
    std::unique_ptr<CX11VideoOutput> m_direct;
    // A picture that found both of the server's buffers busy waits for the next frame or a retry.
    bool m_retryArmed = false;
};

} // namespace capturio
