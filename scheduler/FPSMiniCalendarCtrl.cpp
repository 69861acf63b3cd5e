/*
 * Draws and hit-tests a rows x columns grid of months laid out in fixed pixel cells, left to right
 * and then down from the first visible month. MonthAt turns a grid position into a month by
 * counting months from year*12, and DayRect places a day by its weekday slot. DayAt, paintEvent
 * and mousePressEvent all go through these two, so drawing and clicking agree on where a day is.
 */
#include "scheduler/FPSMiniCalendarCtrl.h"

#include "common/CivilDate.h"
#include "scheduler/OleDateTimeEx.h"

#include <QMouseEvent>
#include <QPainter>

using namespace dates::Internal;

namespace {
constexpr int kCellWidth = 22;
constexpr int kCellHeight = 16;
constexpr int kTitleHeight = 20;
constexpr int kGap = 8;
constexpr int kMonthWidth = 7 * kCellWidth;
constexpr int kMonthHeight = kTitleHeight + kCellHeight * 7; // titles, weekday row, six weeks
} // namespace

CFPSMiniCalendarCtrl::CFPSMiniCalendarCtrl(QWidget* parent) : QWidget(parent) {
    const COleDateTime now = COleDateTime::GetCurrentTime();
    m_firstMonth = now.GetMonth();
    m_firstYear = now.GetYear();
    m_selected.SetStatus(COleDateTime::invalid);
    // The minimum size follows the grid so no month is clipped.
    setMinimumSize(sizeHint());
}

void CFPSMiniCalendarCtrl::SetRowsAndColumns(int rows, int columns) {
    // Rows and columns below 1 become 1, so the grid never empties and NextArrow always has a last
    // column.
    m_rows = std::max(1, rows);
    m_columns = std::max(1, columns);
    setMinimumSize(sizeHint());
    updateGeometry();
    update();
}

void CFPSMiniCalendarCtrl::SetFirstVisible(int month, int year) {
    // A month or year that IsValidCivil rejects leaves the view as it was; this is also how
    // ScrollMonths stops at the ends of the calendar.
    if (!IsValidCivil(year, month, 1))
        return;
    m_firstMonth = month;
    m_firstYear = year;
    update();
}

void CFPSMiniCalendarCtrl::ScrollMonths(int months) {
    // Counting months from year*12 with floor division wraps across years: January 2020 back one
    // gives index 24239, month 11 + 1 = 12, year 2019.
    const long long index = static_cast<long long>(m_firstYear) * 12 + m_firstMonth - 1 + months;
    SetFirstVisible(static_cast<int>(FloorMod(index, 12)) + 1, static_cast<int>(FloorDiv(index, 12)));
}

void CFPSMiniCalendarCtrl::SetSelectedDate(const COleDateTime& day) {
    // The time of day is dropped so the selection equals the 00:00 day drawn in paintEvent.
    if (day.GetStatus() == COleDateTime::valid)
        m_selected = COleDateTime(day.GetYear(), day.GetMonth(), day.GetDay(), 0, 0, 0);
    else
        m_selected.SetStatus(COleDateTime::invalid);
    update();
}

bool CFPSMiniCalendarCtrl::IsHighlighted(const COleDateTime& day) const {
    return m_isHighlighted && m_isHighlighted(day);
}

QSize CFPSMiniCalendarCtrl::sizeHint() const {
    // With 2 rows of 3 months: 3*154 + 4*8 = 494 wide and 2*132 + 3*8 = 288 high, with a gap on
    // every side.
    return QSize(m_columns * kMonthWidth + (m_columns + 1) * kGap,
                 m_rows * kMonthHeight + (m_rows + 1) * kGap);
}

QRect CFPSMiniCalendarCtrl::MonthRect(int row, int column) const {
    return QRect(kGap + column * (kMonthWidth + kGap), kGap + row * (kMonthHeight + kGap), kMonthWidth,
                 kMonthHeight);
}

QRect CFPSMiniCalendarCtrl::PreviousArrow() const {
    const QRect first = MonthRect(0, 0);
    return QRect(first.left(), first.top(), kCellWidth, kTitleHeight);
}

QRect CFPSMiniCalendarCtrl::NextArrow() const {
    const QRect last = MonthRect(0, m_columns - 1);
    // right() is the last pixel inside, so the +1 makes the arrow end flush with the month's right
    // edge.
    return QRect(last.right() - kCellWidth + 1, last.top(), kCellWidth, kTitleHeight);
}

void CFPSMiniCalendarCtrl::MonthAt(int row, int column, int& month, int& year) const {
    // Row-major: row 1, column 0 is m_columns months after the first visible month.
    const long long index =
        static_cast<long long>(m_firstYear) * 12 + m_firstMonth - 1 + row * m_columns + column;
    month = static_cast<int>(FloorMod(index, 12)) + 1;
    year = static_cast<int>(FloorDiv(index, 12));
}

QRect CFPSMiniCalendarCtrl::DayRect(const COleDateTime& day) const {
    if (day.GetStatus() != COleDateTime::valid)
        return {};
    for (int row = 0; row < m_rows; ++row) {
        for (int column = 0; column < m_columns; ++column) {
            int month = 0, year = 0;
            MonthAt(row, column, month, year);
            if (day.GetMonth() != month || day.GetYear() != year)
                continue;
            const int firstWeekday = WeekdayOfDay(DayFromCivil(year, month, 1)); // 1 Sunday
            // A month starting on Wednesday has firstWeekday 4; day 10 is slot 3 + 9 = 12, drawn
            // in column 5 (Friday) of week 1, and the 1 + in the row skips the weekday names. The
            // largest slot, 6 + 30 = 36, lands in week 5, the sixth row.
            const int slot = firstWeekday - 1 + day.GetDay() - 1;
            const QRect area = MonthRect(row, column);
            return QRect(area.left() + slot % 7 * kCellWidth,
                         area.top() + kTitleHeight + kCellHeight * (1 + slot / 7), kCellWidth, kCellHeight);
        }
    }
    return {};
}

COleDateTime CFPSMiniCalendarCtrl::DayAt(const QPoint& point) const {
    for (int row = 0; row < m_rows; ++row) {
        for (int column = 0; column < m_columns; ++column) {
            int month = 0, year = 0;
            MonthAt(row, column, month, year);
            if (!IsValidCivil(year, month, 1))
                continue;
            // Every day of every shown month is tried in turn, so the hit test matches exactly
            // what DayRect draws.
            for (int d = 1; d <= DaysInMonth(month, year); ++d) {
                const COleDateTime day(year, month, d, 0, 0, 0);
                if (DayRect(day).contains(point))
                    return day;
            }
        }
    }
    COleDateTime none;
    none.SetStatus(COleDateTime::invalid);
    return none;
}

void CFPSMiniCalendarCtrl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    // Day numbers and weekday names use the disabled text colour while the control is disabled.
    const QColor text = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text);
    for (int row = 0; row < m_rows; ++row) {
        for (int column = 0; column < m_columns; ++column) {
            int month = 0, year = 0;
            MonthAt(row, column, month, year);
            if (!IsValidCivil(year, month, 1))
                continue;
            const QRect area = MonthRect(row, column);
            const QRect title(area.left(), area.top(), area.width(), kTitleHeight);
            painter.fillRect(title, palette().button());
            painter.setPen(palette().color(QPalette::ButtonText));
            painter.drawText(title, Qt::AlignCenter,
                             QString::fromStdString(COleDateTimeEx::GetMonthName(month)) + " " +
                                 QString::number(year));
            for (int weekday = 1; weekday <= 7; ++weekday) {
                // Weekday names are cut to their first two letters to fit a 22-pixel cell.
                const QString name = QString::fromStdString(COleDateTimeEx::GetDayName(weekday)).left(2);
                painter.setPen(text);
                painter.drawText(QRect(area.left() + (weekday - 1) * kCellWidth, title.bottom() + 1,
                                       kCellWidth, kCellHeight),
                                 Qt::AlignCenter, name);
            }
            for (int d = 1; d <= DaysInMonth(month, year); ++d) {
                const COleDateTime day(year, month, d, 0, 0, 0);
                const QRect cell = DayRect(day);
                const bool highlighted = IsHighlighted(day);
                painter.setPen(highlighted ? m_highlight : text);
                QFont font = painter.font();
                font.setBold(highlighted);
                painter.setFont(font);
                painter.drawText(cell, Qt::AlignCenter, QString::number(d));
                // Only a valid selection can equal a drawn day, since every drawn day is valid.
                if (day == m_selected) {
                    painter.setPen(palette().color(QPalette::Highlight));
                    painter.drawRect(cell.adjusted(0, 0, -1, -1));
                }
            }
            // Back to the plain font so the bold of a highlighted last day does not spill into the
            // next title or the arrows.
            painter.setFont(QFont());
        }
    }
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(PreviousArrow(), Qt::AlignCenter, QStringLiteral("<"));
    painter.drawText(NextArrow(), Qt::AlignCenter, QStringLiteral(">"));
}

void CFPSMiniCalendarCtrl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint point = event->position().toPoint();
    // The arrows sit in the title band, above every day cell, and are tested first; a click on no
    // arrow and no day is ignored.
    if (PreviousArrow().contains(point)) {
        ScrollMonths(-1);
        return;
    }
    if (NextArrow().contains(point)) {
        ScrollMonths(1);
        return;
    }
    const COleDateTime day = DayAt(point);
    if (day.GetStatus() != COleDateTime::valid)
        return;
    SetSelectedDate(day);
    emit clicked();
}
