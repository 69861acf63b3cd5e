#pragma once
// The user's regional date settings: the date pictures kept under HKEY_CURRENT_USER
// "Control Panel\International" in the suite's registry, and the order of day, month and year
// that the date parser takes from the short picture. Internal to the library.
//
// Every stored date is read through the short picture, so the pictures are kept in memory and
// read again only when the registry changed (platform/RegistryGeneration.h): a change by any
// process applies to the next date read.

#include <string>

namespace dates::Internal {

// The picture "sShortDate" or "sLongDate" when present, a REG_SZ and no longer than its 200-byte
// buffer; false otherwise (and for any other name).
bool ReadDatePicture(const char* valueName, std::string& picture);

enum class DateOrder { MonthDayYear, DayMonthYear, YearMonthDay };

// The order in which the short date picture writes day, month and year (month first when there
// is no picture or it names no such field).
DateOrder UserDateOrder();

} // namespace dates::Internal
