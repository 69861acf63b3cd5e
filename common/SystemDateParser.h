#pragma once
// Our stand-in for the system's text-to-date conversion that COleDateTime::ParseDateTime is built
// on. It reads, in any letter case and surrounded by blanks:
//   - numeric dates "12/25/2008", "25.12.08", "2008-12-25": three numbers joined by one of "/",
//     "-", "." in the order of the user's short date picture (a four-digit first number is always
//     the year), or two numbers (month and day of the current year); the separator may end the
//     date once more ("2009.03.05.", "5.3.2009."), as some pictures write it;
//   - dates with an English month name (full or three letters), the day before or after it and
//     the year optional: "March 05 2009", "5 Mar 2009", "Mar 5, 2009", "05-Mar-09"; a leading
//     weekday name ("Thursday, March 05, 2009") is skipped;
//   - times "h:mm", "h:mm:ss", "h AM", "h:mm PM";
//   - a date and a time in either order.
// Two-digit years fall in the hundred years from 79 years before to 20 years after the clock's
// year. Internal to the library.

#include "common/OleDateTime.h"

#include <string_view>

namespace dates::Internal {

// flags as for COleDateTime::ParseDateTime. A text without a date gives the zero date; without a
// time, 00:00. False when the text is not one of the forms or names a day the calendar lacks.
bool ParseSystemDate(std::string_view text, DWORD flags, LCID locale, DATE& result);

} // namespace dates::Internal
