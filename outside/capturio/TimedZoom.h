#pragma once
// A zoom that runs in a direction at a fixed speed until told to stop or until it reaches an end,
// as a camcorder's zoom motor does. The value is worked out from the time on each query.

#include <algorithm>
#include <chrono>

namespace capturio {

class CTimedZoom {
public:
    using Clock = std::chrono::steady_clock;

    CTimedZoom(double minimum, double maximum, double perSecond, double start)
        : m_min(minimum), m_max(maximum), m_rate(perSecond), m_value(start) {}

    // direction 1 in, -1 out, 0 stop.
    void Start(int direction, Clock::time_point now = Clock::now()) {
        Advance(now);
        m_direction = direction > 0 ? 1 : direction < 0 ? -1 : 0;
    }
    void Set(double value, Clock::time_point now = Clock::now()) {
        Advance(now);
        m_value = std::clamp(value, m_min, m_max);
    }
    double Value(Clock::time_point now = Clock::now()) {
        Advance(now);
        return m_value;
    }
    int Direction(Clock::time_point now = Clock::now()) {
        Advance(now);
        return m_direction;
    }

private:
    void Advance(Clock::time_point now) {
        if (m_direction != 0) {
            double seconds = std::chrono::duration<double>(now - m_at).count();
            m_value += m_direction * m_rate * seconds;
            if (m_value >= m_max || m_value <= m_min) {
                m_value = std::clamp(m_value, m_min, m_max);
                m_direction = 0;
            }
        }
        m_at = now;
    }

    double m_min;
    double m_max;
    double m_rate;
    double m_value;
    int m_direction = 0;
    Clock::time_point m_at = Clock::now();
};

} // namespace capturio
