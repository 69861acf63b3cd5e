#include "outside/capturio/VideoWidget.h"

#include <QImage>
#include <QPainter>
#include <QTimerEvent>

namespace capturio {

void CFrameSlot::Put(FramePtr frame) {
    if (!m_wanted)
        return;
    std::lock_guard lock(m_lock);
    m_frame = std::move(frame);
    ++m_seq;
}

FramePtr CFrameSlot::Take(std::uint64_t& seq) {
    std::lock_guard lock(m_lock);
    if (m_seq == seq)
        return nullptr;
    seq = m_seq;
    return m_frame;
}

void CFrameSlot::SetWanted(bool wanted) {
    m_wanted = wanted;
    if (!wanted) {
        // Nobody shows it: let the frame go back to the capture.
        std::lock_guard lock(m_lock);
        m_frame.reset();
    }
}

CVideoWidget::CVideoWidget(std::shared_ptr<CFrameSlot> slot, QWidget* parent)
    : QWidget(parent), m_slot(std::move(slot)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_slot->SetWanted(true);
    m_timer.start(15, this);
}

CVideoWidget::~CVideoWidget() {
    m_slot->SetWanted(false);
}

void CVideoWidget::timerEvent(QTimerEvent* event) {
    if (event->timerId() != m_timer.timerId())
        return QWidget::timerEvent(event);
    if (!isVisible())
        return;
    if (FramePtr next = m_slot->Take(m_seq)) {
        m_frame = std::move(next);
        update();
    }
}

void CVideoWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!m_frame) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    // A view of the frame's own bytes; the rows are bottom-up, so the picture is drawn flipped.
    const QImage view(m_frame->Data(), m_frame->Width(), m_frame->Height(),
                      static_cast<qsizetype>(m_frame->Width()) * 3, QImage::Format_BGR888);
    painter.translate(0, height());
    painter.scale(1, -1);
    painter.drawImage(QRect(0, 0, width(), height()), view);
}

} // namespace capturio
