/*
 * Keeps intervals as COleDateTime pairs with a flag and draws them on a 24-hour bar. They become
 * minutes of the day only for drawing and hit tests (MinutesOf). A left-button drag becomes times
 * on a fixed day (IntervalOf). MinuteAt and XOf map between pointer positions and minutes over the
 * same BarRect. Changes made with the mouse emit IntervalsChanged; AddInterval and RemoveAll do
 * not.
 */
#include "scheduler/BCGTimeIntervals.h"

#include "common/CivilDate.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstdint>

using namespace dates::Internal;

namespace {
constexpr int kMinutesPerDay = 24 * 60;
constexpr int kSnapMinutes = 15;
constexpr int kMargin = 6;
} // namespace

CBCGTimeIntervals::CBCGTimeIntervals(QWidget* parent) : QWidget(parent) {
    setMouseTracking(false);
    setMinimumHeight(44);
}

void CBCGTimeIntervals::RemoveAll() {
    m_intervals.clear();
    update();
}

// Stored as given, with no sorting, merging, or check that end follows start.
BOOL CBCGTimeIntervals::AddInterval(const COleDateTime& start, const COleDateTime& end, short flag) {
    if (start.GetStatus() != COleDateTime::valid || end.GetStatus() != COleDateTime::valid)
        return FALSE;
    m_intervals.push_back({start, end, flag});
    update();
    return TRUE;
}

BOOL CBCGTimeIntervals::GetInterval(short index, COleDateTime& start, COleDateTime& end, short& flag) const {
    if (index < 0 || index >= GetCount())
        return FALSE;
    const Interval& interval = m_intervals[static_cast<std::size_t>(index)];
    start = interval.start;
    end = interval.end;
    flag = interval.flag;
    return TRUE;
}

// From is the start's minute of the day; to is measured from the same midnight and clamped to
// 0..1440. E.g. 09:30 to the next day's 00:00 gives 570 and 1440, and a later end also gives 1440.
// If either conversion fails, both stay 0 and nothing is drawn.
void CBCGTimeIntervals::MinutesOf(const COleDateTime& start, const COleDateTime& end, int& from, int& to) {
    std::int64_t s = 0, e = 0;
    from = to = 0;
    if (!DateToSeconds(static_cast<DATE>(start), s) || !DateToSeconds(static_cast<DATE>(end), e))
        return;
    // FloorDiv rounds toward minus infinity, so negative seconds still get their own midnight as
    // the base.
    const std::int64_t base = FloorDiv(s, kSecondsPerDay) * kSecondsPerDay;
    from = static_cast<int>((s - base) / 60);
    to = static_cast<int>(std::clamp<std::int64_t>((e - base) / 60, 0, kMinutesPerDay));
}

void CBCGTimeIntervals::IntervalOf(int from, int to, COleDateTime& start, COleDateTime& end) {
    // The date is fixed, since MinutesOf reads only times relative to the start's midnight.
    const COleDateTime day(1999, 1, 1, 0, 0, 0);
    start = day + COleDateTimeSpan(0, from / 60, from % 60, 0);
    end = day + COleDateTimeSpan(0, to / 60, to % 60, 0);
}

QSize CBCGTimeIntervals::sizeHint() const {
    return QSize(24 * 16 + 2 * kMargin, 44);
}

QRect CBCGTimeIntervals::BarRect() const {
    // The bar leaves kMargin at each side, 4 pixels above it and 22 below it for the ticks and
    // hour labels.
    return QRect(kMargin, 4, width() - 2 * kMargin, height() - 22);
}

// Adds half a quarter hour and truncates to a multiple of 15. On a 288-pixel bar starting at 6, x
// = 150 gives share 0.5, then 727.5, then 720.
int CBCGTimeIntervals::MinuteAt(int x) const {
    const QRect bar = BarRect();
    const double share = bar.width() > 0 ? static_cast<double>(x - bar.left()) / bar.width() : 0.0;
    const int minute =
        static_cast<int>(share * kMinutesPerDay + kSnapMinutes / 2.0) / kSnapMinutes * kSnapMinutes;
    return std::clamp(minute, 0, kMinutesPerDay);
}

int CBCGTimeIntervals::XOf(int minute) const {
    const QRect bar = BarRect();
    // The 64-bit product keeps wide bars from overflowing; minute 1440 lands on the bar's right
    // edge.
    return bar.left() + static_cast<int>(static_cast<long long>(bar.width()) * minute / kMinutesPerDay);
}

void CBCGTimeIntervals::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect bar = BarRect();
    const bool on = isEnabled();
    painter.fillRect(bar, on ? palette().base() : palette().window());
    const QColor fill = on ? QColor(0, 0, 160) : palette().color(QPalette::Disabled, QPalette::Text);
    const auto drawSpan = [&](int from, int to, const QColor& colour) {
        if (to > from)
            painter.fillRect(QRect(QPoint(XOf(from), bar.top()), QPoint(XOf(to), bar.bottom())), colour);
    };
    for (const Interval& interval : m_intervals) {
        int from = 0, to = 0;
        MinutesOf(interval.start, interval.end, from, to);
        drawSpan(from, to, fill);
    }
    // The drag in progress is drawn over the stored intervals in a lighter blue, whichever end is
    // smaller.
    if (m_dragging)
        drawSpan(std::min(m_dragFrom, m_dragTo), std::max(m_dragFrom, m_dragTo), QColor(96, 96, 255));
    painter.setPen(palette().color(on ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    painter.drawRect(bar.adjusted(0, 0, -1, -1));
    // Each hour gets a 2-pixel tick; hours 0, 6, 12, 18 and 24 get 5 pixels and a label.
    for (int hour = 0; hour <= 24; ++hour) {
        const int x = XOf(hour * 60);
        painter.drawLine(x, bar.bottom(), x, bar.bottom() + (hour % 6 == 0 ? 5 : 2));
        if (hour % 6 == 0)
            painter.drawText(QRect(x - 12, bar.bottom() + 5, 24, 14), Qt::AlignCenter, QString::number(hour));
    }
}

void CBCGTimeIntervals::mousePressEvent(QMouseEvent* event) {
    const int minute = MinuteAt(event->position().toPoint().x());
    if (event->button() == Qt::RightButton) {
        // Removes the last drawn interval under the pointer.
        for (std::size_t i = m_intervals.size(); i-- > 0;) {
            int from = 0, to = 0;
            MinutesOf(m_intervals[i].start, m_intervals[i].end, from, to);
            // Both ends count as inside, so a click on a boundary two intervals share removes the
            // later one.
            if (from <= minute && minute <= to) {
                m_intervals.erase(m_intervals.begin() + static_cast<std::ptrdiff_t>(i));
                update();
                emit IntervalsChanged();
                break;
            }
        }
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    m_dragFrom = m_dragTo = minute;
    update();
}

void CBCGTimeIntervals::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging)
        return;
    m_dragTo = MinuteAt(event->position().toPoint().x());
    update();
}

void CBCGTimeIntervals::mouseReleaseEvent(QMouseEvent* event) {
    // A release of another button leaves the drag running.
    if (!m_dragging || event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    m_dragTo = MinuteAt(event->position().toPoint().x());
    const int from = std::min(m_dragFrom, m_dragTo);
    const int to = std::max(m_dragFrom, m_dragTo);
    // A drag whose ends snap to the same quarter hour adds nothing; the update clears the drawn
    // drag.
    if (to > from) {
        COleDateTime start, end;
        IntervalOf(from, to, start, end);
        AddInterval(start, end, 0);
        emit IntervalsChanged();
    }
    update();
}
