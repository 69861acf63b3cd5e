#pragma once
// A span between two date values, in days (the fraction is part of a day), with a status.
// Arithmetic with dates works in whole seconds.

class COleDateTimeSpan {
public:
    enum DateTimeSpanStatus { valid = 0, invalid = 1, null = 2 };

    COleDateTimeSpan() = default;
    explicit COleDateTimeSpan(double days);
    COleDateTimeSpan(long days, int hours, int minutes, int seconds);

    DateTimeSpanStatus GetStatus() const { return m_status; }
    void SetStatus(DateTimeSpanStatus status) { m_status = status; }

    double GetTotalDays() const { return m_span; }
    // The span rounded to whole seconds.
    long long GetTotalSeconds() const;
    // The parts of the span; negative spans give negative parts.
    long GetDays() const;
    int GetHours() const;
    int GetMinutes() const;
    int GetSeconds() const;

    COleDateTimeSpan operator-() const;
    COleDateTimeSpan operator+(const COleDateTimeSpan& other) const;
    COleDateTimeSpan operator-(const COleDateTimeSpan& other) const;
    bool operator==(const COleDateTimeSpan& other) const;
    bool operator<(const COleDateTimeSpan& other) const {
        return GetTotalSeconds() < other.GetTotalSeconds();
    }

private:
    double m_span = 0.0;
    DateTimeSpanStatus m_status = valid;
};
