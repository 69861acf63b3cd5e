#pragma once
// A grid of month calendars (rows x columns months from a first visible month). A callback tells
// for each day whether it is highlighted (drawn in the highlight colour); a click on a day selects
// it and reports clicked(); the arrows in the first and last month's titles scroll by one month.

#include "common/OleDateTime.h"

#include <QColor>
#include <QWidget>

#include <functional>

class CFPSMiniCalendarCtrl : public QWidget {
    Q_OBJECT
public:
    using HighlightCallback = std::function<bool(const COleDateTime& day)>;

    // Starts on the current month, 1 row of 1 month, nothing selected.
    explicit CFPSMiniCalendarCtrl(QWidget* parent = nullptr);

    void SetRowsAndColumns(int rows, int columns);
    int GetRows() const { return m_rows; }
    int GetColumns() const { return m_columns; }
    void SetHighlightColor(const QColor& colour) { m_highlight = colour; }
    QColor GetHighlightColor() const { return m_highlight; }
    // Asked for every day drawn; it must not change the control.
    void SetHighlightCallback(HighlightCallback callback) { m_isHighlighted = std::move(callback); }

    int GetFirstVisibleMonth() const { return m_firstMonth; }
    int GetFirstVisibleYear() const { return m_firstYear; }
    void SetFirstVisible(int month, int year);
    // Scrolls by whole months (negative: back).
    void ScrollMonths(int months);

    // The day last clicked (00:00), invalid when none; an invalid date clears the selection.
    COleDateTime GetSelectedDate() const { return m_selected; }
    void SetSelectedDate(const COleDateTime& day);
    // Whether the callback highlights the day (false without a callback).
    bool IsHighlighted(const COleDateTime& day) const;
    // Where a visible day is drawn; empty when the day is not shown.
    QRect DayRect(const COleDateTime& day) const;
    // The day drawn at the point; invalid where there is none.
    COleDateTime DayAt(const QPoint& point) const;

    QSize sizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QRect MonthRect(int row, int column) const;
    QRect PreviousArrow() const;
    QRect NextArrow() const;
    // Month and year of the month drawn at the grid position.
    void MonthAt(int row, int column, int& month, int& year) const;

    int m_rows = 1;
    int m_columns = 1;
    int m_firstMonth = 1;
    int m_firstYear = 2000;
    QColor m_highlight{192, 0, 0};
    HighlightCallback m_isHighlighted;
    COleDateTime m_selected;
};
