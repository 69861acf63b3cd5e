#pragma once
// The preview: the capture thread leaves the newest frame in a slot, which wakes the widget on the
// GUI thread (one posted call per batch of frames, none while nothing new comes); the widget scales
// the frame to its rectangle once, on its own thread, and paints that picture as it is. The slot and
// the widget hold the frame itself (shared, never changed once published), not copies of it. The
// widget leaves the slot under the slot's reader lock before it goes, so the capture thread never posts
// to a widget that is gone, and Qt drops a call posted to it before; the widget may be destroyed by its
// parent at any time.

#include "outside/capturio/Frame.h"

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
    // The call Put posts to, on the widget's thread, when a frame came after the last Take; null:
    // none.
    void SetReader(QObject* reader);

private:
    std::atomic<bool> m_wanted{false};
    // Guards m_reader, which Put posts to after it left m_lock (lock order: m_readerLock, m_lock).
    std::mutex m_readerLock;
    QObject* m_reader = nullptr;
    // Under m_lock: a reader is set, and a call is posted to it that has not taken the frame yet.
    bool m_hasReader = false;
    bool m_posted = false;
    std::mutex m_lock;
    FramePtr m_frame;
    std::uint64_t m_seq = 0;
};

class CVideoWidget : public QWidget {
    Q_OBJECT
public:
    CVideoWidget(std::shared_ptr<CFrameSlot> slot, QWidget* parent);
    ~CVideoWidget() override;

    // The frame shown now (null before the first).
    FramePtr Frame() const { return m_frame; }

    // Takes the newest frame from the slot (posted there by the slot).
    Q_INVOKABLE void TakeFrame();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ScaleFrame();

    std::shared_ptr<CFrameSlot> m_slot;
    FramePtr m_frame;
    std::uint64_t m_seq = 0;
    // m_frame scaled to the widget and turned top-down (nearest pixel, as the painter scaled it).
    QImage m_picture;
    // Per target column, the byte offset of its source pixel in a row, for frames m_columnsFrom wide.
    std::vector<int> m_columns;
    int m_columnsFrom = 0;
};

} // namespace capturio
