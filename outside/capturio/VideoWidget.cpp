#include "outside/capturio/VideoWidget.h"

#include "outside/capturio/X11VideoOutput.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#endif

namespace capturio {

namespace {

#if defined(__x86_64__) || defined(__i386__)
// Sixteen pixels at a time: each 4-byte lane takes its pixel's three bytes and an opaque alpha.
// Stream: the picture is for another process (the X server), so the stores skip our caches (and the
// read of each line they would fill first); out is then 16-byte aligned.
template <bool Stream>
__attribute__((target("ssse3"))) int ConvertRowSsse3(const unsigned char* row, QRgb* out, int w) {
    const __m128i lanes = _mm_setr_epi8(0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128);
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xff000000u));
    const auto store = [](__m128i* to, __m128i value) {
        if constexpr (Stream)
            _mm_stream_si128(to, value);
        else
            _mm_storeu_si128(to, value);
    };
    int x = 0;
    for (; x + 16 <= w; x += 16) {
        const auto* in = reinterpret_cast<const __m128i*>(row + static_cast<std::size_t>(x) * 3);
        const __m128i a = _mm_loadu_si128(in), b = _mm_loadu_si128(in + 1), c = _mm_loadu_si128(in + 2);
        auto* to = reinterpret_cast<__m128i*>(out + x);
        store(to, _mm_or_si128(_mm_shuffle_epi8(a, lanes), alpha));
        store(to + 1, _mm_or_si128(_mm_shuffle_epi8(_mm_alignr_epi8(b, a, 12), lanes), alpha));
        store(to + 2, _mm_or_si128(_mm_shuffle_epi8(_mm_alignr_epi8(c, b, 8), lanes), alpha));
        store(to + 3, _mm_or_si128(_mm_shuffle_epi8(_mm_srli_si128(c, 4), lanes), alpha));
    }
    return x;
}
#endif

// Converts the leading pixels of a bottom-up BGR row to opaque RGB32 as whole words; the count
// done, the rest is left to the caller. stream: see ConvertRowSsse3 (FinishRows() then follows).
int ConvertRow(const unsigned char* row, QRgb* out, int w, bool stream) {
    int x = 0;
#if defined(__x86_64__) || defined(__i386__)
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3)
        x = stream && reinterpret_cast<std::uintptr_t>(out) % 16 == 0 ? ConvertRowSsse3<true>(row, out, w)
                                                                      : ConvertRowSsse3<false>(row, out, w);
#else
    (void)stream;
#endif
    // Four pixels (three words) at a time; the alpha byte covers what the shifts bring above the
    // colours.
    static_assert(std::endian::native == std::endian::little);
    for (; x + 4 <= w; x += 4) {
        std::uint32_t in[3];
        std::memcpy(in, row + static_cast<std::size_t>(x) * 3, sizeof in);
        out[x] = 0xff000000u | in[0];
        out[x + 1] = 0xff000000u | (in[0] >> 24) | (in[1] << 8);
        out[x + 2] = 0xff000000u | (in[1] >> 16) | (in[2] << 16);
        out[x + 3] = 0xff000000u | (in[2] >> 8);
    }
    return x;
}

// Streamed stores are seen by others (the X server) only after this.
void FinishRows() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_sfence();
#endif
}

} // namespace

CFrameSlot::~CFrameSlot() {
    delete m_event;
}

void CFrameSlot::Put(FramePtr frame) {
    if (!m_wanted)
        return;
    // Taken under m_lock with the decision to post, so that one event wakes the reader per Take.
    QEvent* post = nullptr;
    auto decide = [this, &post] {
        if (m_hasReader && !m_posted && m_event) {
            post = std::exchange(m_event, nullptr);
            m_posted = true;
        }
    };
    if (m_hasDrawer && frame) {
        {
            std::lock_guard lock(m_lock);
            m_frame = frame;
            ++m_seq;
        }
        // Drawn here, the reader need not wake. A reader drawing from the slot on its own thread
        // (under the draw lock) finds this frame or a newer one, never an older.
        {
            std::lock_guard draw(m_drawLock);
            if (m_drawer && m_drawer(*frame))
                return;
        }
        std::lock_guard lock(m_lock);
        decide();
    } else {
        std::lock_guard lock(m_lock);
        m_frame = std::move(frame);
        ++m_seq;
        decide();
    }
    // The post wakes the reader, which takes the frame at once: posted without the frame's lock,
    // the reader never waits for it. The reader's own lock keeps it from going meanwhile; an event
    // for a reader gone since goes here.
    if (post) {
        std::lock_guard lock(m_readerLock);
        if (m_reader)
            QCoreApplication::postEvent(m_reader, post);
        else
            delete post;
    }
}

FramePtr CFrameSlot::Take(std::uint64_t& seq) {
    std::lock_guard lock(m_lock);
    // The next post's event, made here on the reader's thread before a post may be decided again.
    if (m_hasReader && !m_event)
        m_event = new QEvent(FrameEvent());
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

FramePtr CFrameSlot::Newest() {
    std::lock_guard lock(m_lock);
    return m_frame;
}

void CFrameSlot::SetDrawer(std::function<bool(const CFrame&)> drawer) {
    std::function<bool(const CFrame&)> old;
    {
        std::lock_guard draw(m_drawLock);
        old = std::exchange(m_drawer, std::move(drawer));
        m_hasDrawer = static_cast<bool>(m_drawer);
    }
}

QEvent::Type CFrameSlot::FrameEvent() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void CFrameSlot::SetReader(QObject* reader) {
    std::lock_guard readerLock(m_readerLock);
    std::lock_guard lock(m_lock);
    m_reader = reader;
    m_hasReader = reader != nullptr;
    m_posted = false;
    delete std::exchange(m_event, reader ? new QEvent(FrameEvent()) : nullptr);
}

CVideoWidget::CVideoWidget(std::shared_ptr<CFrameSlot> slot, QWidget* parent)
    : QWidget(parent), m_slot(std::move(slot)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        m_direct = CX11VideoOutput::Open();
    if (m_direct) {
        // A window of its own, which the server neither clears nor Qt paints.
        setAttribute(Qt::WA_NativeWindow);
        setAttribute(Qt::WA_PaintOnScreen);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    m_slot->SetReader(this);
    m_slot->SetWanted(true);
    // No target yet: the drawer declines until the widget is shown.
    if (m_direct)
        m_slot->SetDrawer([this](const CFrame& frame) { return DrawFrame(frame); });
}

CVideoWidget::~CVideoWidget() {
    // Before the window and the output go: the capture thread draws no more once this returns.
    m_slot->SetDrawer(nullptr);
    m_slot->SetReader(nullptr);
    m_slot->SetWanted(false);
}

QPaintEngine* CVideoWidget::paintEngine() const {
    return m_direct ? nullptr : QWidget::paintEngine();
}

FramePtr CVideoWidget::Frame() const {
    return m_direct ? m_slot->Newest() : m_frame;
}

bool CVideoWidget::event(QEvent* event) {
    if (event->type() == CFrameSlot::FrameEvent()) {
        TakeFrame();
        return true;
    }
    if (m_direct) {
        // The native window may change with the parent: none is drawn to until it is shown again.
        if (event->type() == QEvent::ParentAboutToChange) {
            std::lock_guard draw(m_slot->DrawLock());
            m_target = Target();
        } else if (event->type() == QEvent::ParentChange || event->type() == QEvent::WinIdChange) {
            PublishTarget();
        }
    }
    return QWidget::event(event);
}

void CVideoWidget::TakeFrame() {
    // A hidden widget leaves the frame in the slot; it takes the newest when it is shown.
    if (!isVisible())
        return;
    if (FramePtr next = m_slot->Take(m_seq)) {
        if (m_direct) {
            // The capture thread could not draw it (see the header): drawn from here.
            DrawStraight(false);
            return;
        }
        m_frame = std::move(next);
        ScaleFrame();
        update();
    }
}

CVideoWidget::Target CVideoWidget::CurrentTarget() {
    Target target;
    const int w = width(), h = height();
    if (!m_direct || !isVisible() || w <= 0 || h <= 0)
        return target;
    target.valid = true;
    target.window = static_cast<std::uint32_t>(winId());
    target.width = w;
    target.height = h;
    // Only what can be seen of the widget is scaled and put (a window smaller than the video shows
    // part of it); an exposure of more brings the rest.
    target.area = visibleRegion().boundingRect() & rect();
    return target;
}

std::unique_lock<std::mutex> CVideoWidget::PublishTarget() {
    if (!m_direct)
        return {};
    if (devicePixelRatioF() != 1.0) {
        StopDrawingStraight();
        return {};
    }
    const Target target = CurrentTarget();
    std::unique_lock draw(m_slot->DrawLock());
    m_target = target;
    return draw;
}

bool CVideoWidget::DrawFrame(const CFrame& frame) {
    if (!m_target.valid || m_direct->Failed())
        return false;
    const int w = m_target.width, h = m_target.height;
    if (m_target.area.isEmpty())
        return true;
    QRgb* out = m_direct->Begin(w, h);
    // Both buffers busy (or the server refused): the GUI thread draws it later or falls back.
    if (!out)
        return false;
    ScaleInto(&frame, out, w, w, h, m_target.area, true);
    m_direct->Put(m_target.window, m_target.area);
    return true;
}

void CVideoWidget::DrawStraight(bool again) {
    std::unique_lock draw = PublishTarget();
    if (!draw.owns_lock() || !m_target.valid)
        return;
    const Target target = m_target;
    if (m_direct->Failed()) {
        draw.unlock();
        StopDrawingStraight();
        return;
    }
    if (target.area.isEmpty())
        return;
    if (again && m_direct->PutAgain(target.window, target.width, target.height, target.area))
        return;
    QRgb* out = m_direct->Begin(target.width, target.height);
    if (!out) {
        if (m_direct->Failed()) {
            draw.unlock();
            StopDrawingStraight();
            return;
        }
        // The server has not yet read the last two pictures: this one is drawn a little later, unless
        // the next frame comes first.
        if (!m_retryArmed) {
            m_retryArmed = true;
            QTimer::singleShot(10, this, [this] {
                m_retryArmed = false;
                DrawStraight(false);
            });
        }
        return;
    }
    const FramePtr frame = m_slot->Newest();
    ScaleInto(frame.get(), out, target.width, target.width, target.height, target.area, true);
    m_direct->Put(target.window, target.area);
}

void CVideoWidget::StopDrawingStraight() {
    // Qt paints the widget from here on, as where the server takes no shared memory; the capture
    // thread leaves the output first.
    m_slot->SetDrawer(nullptr);
    m_direct.reset();
    m_target = Target();
    m_frame = m_slot->Newest();
    setAttribute(Qt::WA_PaintOnScreen, false);
    ScaleFrame();
    update();
}

void CVideoWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    PublishTarget();
    TakeFrame();
}

void CVideoWidget::hideEvent(QHideEvent* event) {
    if (m_direct) {
        std::lock_guard draw(m_slot->DrawLock());
        m_target = Target();
    }
    QWidget::hideEvent(event);
}

void CVideoWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Drawn straight, the next frame comes at the new size; the exposure of the resized window brings
    // the picture of the new size meanwhile.
    PublishTarget();
    ScaleFrame();
}

void CVideoWidget::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    PublishTarget();
}

void CVideoWidget::ScaleFrame() {
    const int w = width(), h = height();
    if (m_direct || !m_frame || w <= 0 || h <= 0 || m_frame->Width() <= 0 || m_frame->Height() <= 0) {
        m_picture = QImage();
        return;
    }
    if (m_picture.width() != w || m_picture.height() != h)
        m_picture = QImage(w, h, QImage::Format_RGB32);
    ScaleInto(m_frame.get(), reinterpret_cast<QRgb*>(m_picture.bits()),
              static_cast<int>(m_picture.bytesPerLine() / 4), w, h, QRect(0, 0, w, h), false);
}

void CVideoWidget::ScaleInto(const CFrame* frame, QRgb* image, int pitch, int w, int h, const QRect& area,
                             bool stream) {
    const int left = area.left(), right = area.right() + 1, width = right - left;
    if (!frame || frame->Width() <= 0 || frame->Height() <= 0) {
        for (int y = area.top(); y <= area.bottom(); ++y)
            std::fill_n(image + static_cast<std::size_t>(y) * pitch + left, width, qRgb(0, 0, 0));
        return;
    }
    // The nearest source pixel of each target pixel's centre; the frame's rows are bottom-up. The
    // column table is kept while the sizes stay; a row that repeats the one above is copied.
    const int fw = frame->Width(), fh = frame->Height();
    const std::size_t stride = static_cast<std::size_t>(fw) * 3;
    if (m_columns.size() != static_cast<std::size_t>(w) || m_columnsFrom != fw) {
        m_columns.resize(static_cast<std::size_t>(w));
        for (int x = 0; x < w; ++x)
            m_columns[static_cast<std::size_t>(x)] =
                std::min(fw - 1, static_cast<int>((static_cast<std::int64_t>(x) * 2 + 1) * fw / (2 * w))) * 3;
        m_columnsFrom = fw;
    }
    const unsigned char* pixels = frame->Data();
    const int* columns = m_columns.data();
    int previous = -1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const int sy =
            std::min(fh - 1, static_cast<int>((static_cast<std::int64_t>(y) * 2 + 1) * fh / (2 * h)));
        QRgb* out = image + static_cast<std::size_t>(y) * pitch;
        if (sy == previous) {
            std::memcpy(out + left, out - pitch + left, static_cast<std::size_t>(width) * sizeof(QRgb));
            continue;
        }
        previous = sy;
        const unsigned char* row = pixels + static_cast<std::size_t>(fh - 1 - sy) * stride;
        // Same width: the row converts straight.
        int x =
            left +
            (w == fw ? ConvertRow(row + static_cast<std::size_t>(left) * 3, out + left, width, stream) : 0);
        for (; x < right; ++x) {
            const unsigned char* p = row + columns[x];
            out[x] = 0xff000000u | (static_cast<QRgb>(p[2]) << 16) | (static_cast<QRgb>(p[1]) << 8) | p[0];
        }
    }
    if (stream)
        FinishRows();
}

void CVideoWidget::paintEvent(QPaintEvent*) {
    if (m_direct) {
        // A grab (render into another device) gets the whole picture; the screen gets it again.
        if (redirected(nullptr) || sharedPainter()) {
            QImage picture(size(), QImage::Format_RGB32);
            {
                // The column table is the capture thread's too.
                std::lock_guard draw(m_slot->DrawLock());
                const FramePtr frame = m_slot->Newest();
                ScaleInto(frame.get(), reinterpret_cast<QRgb*>(picture.bits()),
                          static_cast<int>(picture.bytesPerLine() / 4), width(), height(), rect(), false);
            }
            QPainter(this).drawImage(0, 0, picture);
            return;
        }
        DrawStraight(true);
        if (m_direct)
            return;
    }
    QPainter painter(this);
    if (m_picture.isNull()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    painter.drawImage(0, 0, m_picture);
}

} // namespace capturio
