#pragma once
// The preview: the capture thread leaves the newest frame in a slot, and a widget on the GUI thread
// picks it up on its own timer and paints it scaled to its rectangle. Nothing crosses threads but
// the slot, so the widget may be destroyed by its parent at any time.

#include "platform/WinTypes.h"

#include <QBasicTimer>
#include <QImage>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace capturio {

class CFrameSlot {
public:
    // From the capture thread: keeps a copy of a bottom-up BGR frame, if a widget wants it.
    void Put(const BYTE* frame, int width, int height);
    // The newest frame when it is newer than seq (seq is then updated).
    bool Take(QImage& image, std::uint64_t& seq);
    void SetWanted(bool wanted) { m_wanted = wanted; }

private:
    std::atomic<bool> m_wanted{false};
    std::mutex m_lock;
    QImage m_image;
    std::uint64_t m_seq = 0;
};

class CVideoWidget : public QWidget {
    Q_OBJECT
public:
    CVideoWidget(std::shared_ptr<CFrameSlot> slot, QWidget* parent);
    ~CVideoWidget() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    std::shared_ptr<CFrameSlot> m_slot;
    QImage m_image;
    std::uint64_t m_seq = 0;
    QBasicTimer m_timer;
};

} // namespace capturio
