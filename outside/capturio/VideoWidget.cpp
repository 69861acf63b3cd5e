#include "outside/capturio/VideoWidget.h"

#include <QPainter>

#include <algorithm>
#include <cstring>
#include <vector>

namespace capturio {

void CFrameSlot::Put(FramePtr frame) {
    if (!m_wanted)
        return;
    std::lock_guard lock(m_lock);
    m_frame = std::move(frame);
    ++m_seq;
    if (m_reader && !m_posted) {
        m_posted = true;
        QMetaObject::invokeMethod(m_reader, "TakeFrame", Qt::QueuedConnection);
    }
}

FramePtr CFrameSlot::Take(std::uint64_t& seq) {
    std::lock_guard lock(m_lock);
    m_posted = false;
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

void CFrameSlot::SetReader(QObject* reader) {
    std::lock_guard lock(m_lock);
    m_reader = reader;
    m_posted = false;
}

CVideoWidget::CVideoWidget(std::shared_ptr<CFrameSlot> slot, QWidget* parent)
    : QWidget(parent), m_slot(std::move(slot)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_slot->SetReader(this);
    m_slot->SetWanted(true);
}

CVideoWidget::~CVideoWidget() {
    m_slot->SetReader(nullptr);
    m_slot->SetWanted(false);
}

void CVideoWidget::TakeFrame() {
    // A hidden widget leaves the frame in the slot; it takes the newest when it is shown.
    if (!isVisible())
        return;
    if (FramePtr next = m_slot->Take(m_seq)) {
        m_frame = std::move(next);
        ScaleFrame();
        update();
    }
}

void CVideoWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    TakeFrame();
}

void CVideoWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ScaleFrame();
}

void CVideoWidget::ScaleFrame() {
    const int w = width(), h = height();
    if (!m_frame || w <= 0 || h <= 0 || m_frame->Width() <= 0 || m_frame->Height() <= 0) {
        m_picture = QImage();
        return;
    }
    if (m_picture.width() != w || m_picture.height() != h)
        m_picture = QImage(w, h, QImage::Format_RGB32);
    // The nearest source pixel of each target pixel's centre; the frame's rows are bottom-up. The
    // column table is kept while the sizes stay; a row that repeats the one above is copied.
    const int fw = m_frame->Width(), fh = m_frame->Height();
    const std::size_t stride = static_cast<std::size_t>(fw) * 3;
    if (m_columns.size() != static_cast<std::size_t>(w) || m_columnsFrom != fw) {
        m_columns.resize(static_cast<std::size_t>(w));
        for (int x = 0; x < w; ++x)
            m_columns[static_cast<std::size_t>(x)] =
                std::min(fw - 1, static_cast<int>((static_cast<std::int64_t>(x) * 2 + 1) * fw / (2 * w))) * 3;
        m_columnsFrom = fw;
    }
    const unsigned char* pixels = m_frame->Data();
    const int* columns = m_columns.data();
    int previous = -1;
    for (int y = 0; y < h; ++y) {
        const int sy =
            std::min(fh - 1, static_cast<int>((static_cast<std::int64_t>(y) * 2 + 1) * fh / (2 * h)));
        auto* out = reinterpret_cast<QRgb*>(m_picture.scanLine(y));
        if (sy == previous) {
            std::memcpy(out, m_picture.constScanLine(y - 1), static_cast<std::size_t>(w) * sizeof(QRgb));
            continue;
        }
        previous = sy;
        const unsigned char* row = pixels + static_cast<std::size_t>(fh - 1 - sy) * stride;
        for (int x = 0; x < w; ++x) {
            const unsigned char* p = row + columns[x];
            out[x] = 0xff000000u | (static_cast<QRgb>(p[2]) << 16) | (static_cast<QRgb>(p[1]) << 8) | p[0];
        }
    }
}

void CVideoWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (m_picture.isNull()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    painter.drawImage(0, 0, m_picture);
}

} // namespace capturio
