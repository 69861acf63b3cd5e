#pragma once
// CConnectionTicker: one timer for the time-outs of all the connections of one kind, instead of a
// timer per connection. It runs while any of them is alive, on the server's thread, and calls its
// tick every periodMs of real time (the time-outs themselves are measured on the installed clock).
// The timer belongs to the application, so it goes with it.

#include <QPointer>
#include <QTimer>

#include <functional>

class CConnectionTicker {
public:
    CConnectionTicker(int periodMs, std::function<void()> tick) : m_periodMs(periodMs), m_tick(std::move(tick)) {}
    CConnectionTicker(const CConnectionTicker&) = delete;
    CConnectionTicker& operator=(const CConnectionTicker&) = delete;

    // Whether any connection is alive now: the timer starts with the first and stops after the last.
    void Running(bool any);

private:
    const int m_periodMs;
    const std::function<void()> m_tick;
    QPointer<QTimer> m_timer;
};
