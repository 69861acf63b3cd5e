#pragma once
// The strftime-style formatter of the date values, with the "#" flag that drops leading zeros
// ("%#d" gives "5", not "05"), independent of the process's C locale. Internal to the library.

#include <string>
#include <string_view>

namespace dates::Internal {

struct DateFields {
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int weekday = 7;   // 1 Sunday to 7 Saturday
    int yearDay = 364; // 1 to 366
};

struct DateNames {
    std::string weekdayFull[7]; // Sunday first
    std::string weekdayShort[7];
    std::string monthFull[12];
    std::string monthShort[12];
    std::string am;
    std::string pm;
};

// English names, as the C locale writes them.
const DateNames& InvariantNames();
// Names in the user's language (RegionalSettings.cpp).
DateNames UserNames();

std::string FormatDateFields(const DateFields& fields, std::string_view format, bool invariant);

} // namespace dates::Internal
