#pragma once
// The clock strip's text: "%a, %b %d, %Y  %H:%M:%S" in the C locale (two blanks before the hour).

#include <string>

struct LocalTime;

std::string FormatClockText(const LocalTime& time);
