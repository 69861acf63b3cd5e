#include "common/RegionalSettings.h"

#include "common/DateFormatter.h"
#include "platform/Registry.h"
#include "platform/RegistryGeneration.h"

#include <QLocale>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string_view>
#include <utility>

namespace dates::Internal {

namespace {

struct Picture {
    bool present = false;
    std::string text;
};

Picture ReadPicture(const platform::CRegKey& key, const char* valueName) {
    Picture picture;
    if (!key.IsOpen())
        return picture;
    char buffer[200] = {};
    DWORD type = REG_NONE;
    DWORD size = sizeof(buffer);
    if (key.QueryValue(valueName, &type, buffer, &size) != ERROR_SUCCESS || type != REG_SZ)
        return picture;
    picture.present = true;
    picture.text.assign(buffer, strnlen(buffer, sizeof(buffer)));
    return picture;
}

DateOrder OrderOfPicture(const Picture& picture) {
    if (!picture.present)
        return DateOrder::MonthDayYear;
    const std::string& text = picture.text;
    std::size_t day = std::string::npos, month = std::string::npos, year = std::string::npos;
    bool literal = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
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

struct RegionalState {
    Picture shortPicture;
    Picture longPicture;
    DateOrder order = DateOrder::MonthDayYear;
};

RegionalState ReadState() {
    platform::CRegKey key;
    key.Open(HKEY_CURRENT_USER, "Control Panel\\International", KEY_QUERY_VALUE);
    RegionalState state;
    state.shortPicture = ReadPicture(key, "sShortDate");
    state.longPicture = ReadPicture(key, "sLongDate");
    state.order = OrderOfPicture(state.shortPicture);
    return state;
}

// The regional state as of one registry change mark.
class RegionalCache {
public:
    template <class Use> auto With(Use use) {
        // The mark is taken before the values are read: a change in between makes the next call
        // read again. The registry is read outside the lock, since a thread inside a registry
        // batch holds the store while it may read a date.
        const std::uint64_t generation = platform::RegistryGeneration();
        {
            std::lock_guard lock(m_mutex);
            if (m_filled && generation == m_generation)
                return use(m_state);
        }
        RegionalState fresh = ReadState();
        std::lock_guard lock(m_mutex);
        m_state = std::move(fresh);
        m_generation = generation;
        m_filled = true;
        return use(m_state);
    }

private:
    std::mutex m_mutex;
    RegionalState m_state;
    bool m_filled = false;
    std::uint64_t m_generation = 0;
};

RegionalCache& Cache() {
    // Never destroyed: dates may be read while static objects of the process are torn down.
    static RegionalCache& cache = *new RegionalCache;
    return cache;
}

} // namespace

bool ReadDatePicture(const char* valueName, std::string& picture) {
    const std::string_view name = valueName ? valueName : "";
    return Cache().With([&](const RegionalState& state) {
        const Picture* found = name == "sShortDate"  ? &state.shortPicture
                               : name == "sLongDate" ? &state.longPicture
                                                     : nullptr;
        if (!found || !found->present)
            return false;
        picture = found->text;
        return true;
    });
}

DateOrder UserDateOrder() {
    return Cache().With([](const RegionalState& state) { return state.order; });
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
