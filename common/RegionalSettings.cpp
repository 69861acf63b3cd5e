#include "common/RegionalSettings.h"

#include "platform/Registry.h"
#include "common/DateFormatter.h"

#include <QLocale>

#include <cstring>

namespace dates::Internal {

bool ReadDatePicture(const char* valueName, std::string& picture) {
    platform::CRegKey key;
    if (key.Open(HKEY_CURRENT_USER, "Control Panel\\International", KEY_QUERY_VALUE) != ERROR_SUCCESS)
        return false;
    char buffer[200] = {};
    DWORD type = REG_NONE;
    DWORD size = sizeof(buffer);
    if (key.QueryValue(valueName, &type, buffer, &size) != ERROR_SUCCESS || type != REG_SZ)
        return false;
    picture.assign(buffer, strnlen(buffer, sizeof(buffer)));
    return true;
}

DateOrder UserDateOrder() {
    std::string picture;
    if (!ReadDatePicture("sShortDate", picture))
        return DateOrder::MonthDayYear;
    std::size_t day = std::string::npos, month = std::string::npos, year = std::string::npos;
    bool literal = false;
    for (std::size_t i = 0; i < picture.size(); ++i) {
        char c = picture[i];
        if (c == '\'') {
            literal = !literal;
            continue;
        }
        if (literal)
            continue;
        if (c == 'd' && day == std::string::npos)
            day = i;
        else if (c == 'M' && month == std::string::npos)
            month = i;
        else if (c == 'y' && year == std::string::npos)
            year = i;
    }
    if (year < month && year < day)
        return DateOrder::YearMonthDay;
    if (day < month)
        return DateOrder::DayMonthYear;
    return DateOrder::MonthDayYear;
}

DateNames UserNames() {
    // The application's default locale (the system's unless the program chose another); the
    // process's C locale is left alone.
    const QLocale locale;
    DateNames names;
    for (int i = 0; i < 7; ++i) {
        const int qtDay = i == 0 ? 7 : i; // Qt counts Monday 1 to Sunday 7
        names.weekdayFull[i] = locale.dayName(qtDay, QLocale::LongFormat).toStdString();
        names.weekdayShort[i] = locale.dayName(qtDay, QLocale::ShortFormat).toStdString();
    }
    for (int i = 0; i < 12; ++i) {
        names.monthFull[i] = locale.monthName(i + 1, QLocale::LongFormat).toStdString();
        names.monthShort[i] = locale.monthName(i + 1, QLocale::ShortFormat).toStdString();
    }
    names.am = locale.amText().toStdString();
    names.pm = locale.pmText().toStdString();
    return names;
}

} // namespace dates::Internal
