#pragma once
// The search bar's readings of what the user typed: the start time, the duration and the day. Pure
// functions, so that the bar's rules are tested without a window.

#include <string>

// The largest duration in seconds; a longer one is cut to it.
inline constexpr int kMaxDurationSeconds = 2147483647;

// Seconds of a duration text such as "1 hour 30 min", "2 d" or "10 secs": days, hours, minutes and
// seconds, each unit's last count counting. Text without a unit gives 0. The sum is taken in 64 bits,
// so "99999 d" gives kMaxDurationSeconds instead of a wrapped value.
int ParseDuration(const std::string& text);

// The start time of a text such as "2pm", "12:30 pm" or "13:05:10" as "HHMMSS". False when no time is
// found, or an hour above 12 comes with am/pm. Minutes and seconds are taken as written (the play
// list refuses what does not name a moment of the day).
bool ParseStartTime(const std::string& text, std::string& hhmmss);

// The day of a "Date" text ("2024/05/01"): blanks and "/" removed, exactly eight digits with a value
// of at least 19010000. False otherwise.
bool ParseDayText(const std::string& text, std::string& day);
