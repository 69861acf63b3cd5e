#pragma once
// The time intervals of one day that a schedule covers, as a control: a 24-hour bar on which the
// user drags out an interval (snapped to quarter hours) and removes one with the right button.
// The page reaches it through four operations over date values, in index order: the count,
// remove all, add and get. Only the start's time of day and the end's distance from the start's
// date count; an end on the next day at 00:00 means 24:00.

#include "common/OleDateTime.h"

#include <QWidget>

#include <vector>

class CBCGTimeIntervals : public QWidget {
    Q_OBJECT
public:
    explicit CBCGTimeIntervals(QWidget* parent = nullptr);

    short GetCount() const { return static_cast<short>(m_intervals.size()); }
    void RemoveAll();
    // Appends the interval as given; FALSE when either value is not valid.
    BOOL AddInterval(const COleDateTime& start, const COleDateTime& end, short flag);
    // FALSE for an index out of range (the outputs stay).
    BOOL GetInterval(short index, COleDateTime& start, COleDateTime& end, short& flag) const;

    // The minutes of the day an interval covers, 0 to 1440 (start and end of the bar's drawing).
    static void MinutesOf(const COleDateTime& start, const COleDateTime& end, int& from, int& to);
    // The interval of the day from minute `from` to minute `to` (to 1440 is the next day's 00:00).
    static void IntervalOf(int from, int to, COleDateTime& start, COleDateTime& end);

    QSize sizeHint() const override;

signals:
    void IntervalsChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Interval {
        COleDateTime start;
        COleDateTime end;
        short flag = 0;
    };
    QRect BarRect() const;
    // The quarter hour nearest to the x position, 0 to 1440.
    int MinuteAt(int x) const;
    int XOf(int minute) const;

    std::vector<Interval> m_intervals;
    bool m_dragging = false;
    int m_dragFrom = 0;
    int m_dragTo = 0;
};
