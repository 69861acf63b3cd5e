#include "outside/capturio/VideoWidget.h"

#include <QPainter>
#include <QTimerEvent>

#include <cstring>

namespace capturio {

void CFrameSlot::Put(const BYTE* frame, int width, int height) {
    if (!m_wanted)
        return;
    std::lock_guard lock(m_lock);
    if (m_image.width() != width || m_image.height() != height)
        m_image = QImage(width, height, QImage::Format_BGR888);
    if (m_image.isNull())
        return;
    const std::size_t row = static_cast<std::size_t>(width) * 3;
    for (int y = 0; y < height; ++y)
        std::memcpy(m_image.scanLine(height - 1 - y), frame + row * y, row);
    ++m_seq;
}

bool CFrameSlot::Take(QImage& image, std::uint64_t& seq) {
    std::lock_guard lock(m_lock);
    if (m_seq == seq)
        return false;
    image = m_image.copy();
    seq = m_seq;
    return true;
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
    if (isVisible() && m_slot->Take(m_image, m_seq))
        update();
}

void CVideoWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (m_image.isNull())
        painter.fillRect(rect(), Qt::black);
    else
        painter.drawImage(rect(), m_image);
}

} // namespace capturio
