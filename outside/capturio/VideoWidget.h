#pragma once
// The preview: the capture thread leaves the newest frame in a slot, and a widget on the GUI thread
// picks it up on its own timer and paints it scaled to its rectangle. The slot and the widget hold
// the frame itself (shared, never changed once published), not copies of it; nothing else crosses
// threads, so the widget may be destroyed by its parent at any time.

#include "outside/capturio/Frame.h"

#include <QBasicTimer>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace capturio {

class CFrameSlot {
public:
    // From the capture thread: keeps the frame, if a widget wants it.
    void Put(FramePtr frame);
    // The newest frame when it is newer than seq (seq is then updated); null otherwise.
    FramePtr Take(std::uint64_t& seq);
    void SetWanted(bool wanted);

private:
    std::atomic<bool> m_wanted{false};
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

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    std::shared_ptr<CFrameSlot> m_slot;
    FramePtr m_frame;
    std::uint64_t m_seq = 0;
    QBasicTimer m_timer;
};

} // namespace capturio
