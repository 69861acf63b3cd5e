/*
 * Expands strftime-style patterns over precomputed date fields without using the C locale. Run
 * copies ordinary characters and hands each %x or %#x to Conversion. Unknown conversions are
 * copied through unchanged. %c, %x and %X recurse into Run with fixed patterns. Names come from
 * the English table, or from UserNames fetched once per Formatter.
 */
#include "common/DateFormatter.h"

#include <optional>

namespace dates::Internal {

// Built once, on first call, by a static initialiser. Each short name is the first three letters
// of the full one.
const DateNames& InvariantNames() {
    static const DateNames names = [] {
        DateNames n;
        const char* weekdays[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                   "Thursday", "Friday", "Saturday"};
        const char* months[12] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};
        for (int i = 0; i < 7; ++i) {
            n.weekdayFull[i] = weekdays[i];
            n.weekdayShort[i] = std::string(weekdays[i], 3);
        }
        for (int i = 0; i < 12; ++i) {
            n.monthFull[i] = months[i];
            n.monthShort[i] = std::string(months[i], 3);
        }
        n.am = "AM";
        n.pm = "PM";
        return n;
    }();
    return names;
}

namespace {

// Pads with zeros to width unless dropZeros is set, then puts the sign in front. Value -5 with
// width 2 gives -05, and 5 with dropZeros gives 5. Wider values are never cut.
void AppendNumber(std::string& out, int value, int width, bool dropZeros) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    if (!dropZeros && static_cast<int>(digits.size()) < width)
        digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    if (value < 0)
        out += '-';
    out += digits;
}

class Formatter {
public:
    Formatter(const DateFields& fields, bool invariant) : m_f(fields), m_invariant(invariant) {}

    void Run(std::string_view format, std::string& out) {
        for (std::size_t i = 0; i < format.size(); ++i) {
            // A lone % at the very end is copied as text.
            if (format[i] != '%' || i + 1 >= format.size()) {
                out += format[i];
                continue;
            }
            std::size_t at = i + 1;
            // For a trailing %# with no letter after it, at stays on '#'. Conversion rejects '#',
            // so %# is copied as it stands.
            bool alternate = format[at] == '#';
            if (alternate && at + 1 < format.size())
                ++at;
            // An unknown conversion is written back verbatim, flag included: %#Q stays %#Q.
            if (!Conversion(format[at], alternate, out))
                out.append(format.substr(i, at - i + 1));
            i = at;
        }
    }

private:
    const DateNames& Names() {
        if (m_invariant)
            return InvariantNames();
        // UserNames is called at most once per Formatter, and only when a name is needed.
        if (!m_user)
            m_user = UserNames();
        return *m_user;
    }

    bool Conversion(char c, bool alt, std::string& out) {
        // Hours 0 and 12 both show as 12: 13 gives 1 and 0 gives 12.
        const int hour12 = m_f.hour % 12 == 0 ? 12 : m_f.hour % 12;
        const int wday0 = m_f.weekday - 1; // 0 Sunday
        switch (c) {
        case 'a':
            out += Names().weekdayShort[wday0];
            return true;
        case 'A':
            out += Names().weekdayFull[wday0];
            return true;
        case 'b':
            out += Names().monthShort[m_f.month - 1];
            return true;
        case 'B':
            out += Names().monthFull[m_f.month - 1];
            return true;
        case 'c':
            // The # flag picks the long form, whose %#d drops the day's leading zero.
            Run(alt ? "%A, %B %#d, %Y, %H:%M:%S" : "%m/%d/%y %H:%M:%S", out);
            return true;
        case 'x':
            Run(alt ? "%A, %B %#d, %Y" : "%m/%d/%y", out);
            return true;
        case 'X':
            Run("%H:%M:%S", out);
            return true;
        case 'd':
            AppendNumber(out, m_f.day, 2, alt);
            return true;
        case 'H':
            AppendNumber(out, m_f.hour, 2, alt);
            return true;
        case 'I':
            AppendNumber(out, hour12, 2, alt);
            return true;
        case 'j':
            AppendNumber(out, m_f.yearDay, 3, alt);
            return true;
        case 'm':
            AppendNumber(out, m_f.month, 2, alt);
            return true;
        case 'M':
            AppendNumber(out, m_f.minute, 2, alt);
            return true;
        case 'p':
            out += m_f.hour < 12 ? Names().am : Names().pm;
            return true;
        case 'S':
            AppendNumber(out, m_f.second, 2, alt);
            return true;
        case 'U':
            // Weeks are counted from the year's first Sunday, with earlier days in week 0. yearDay
            // 1 on a Sunday gives (0+7-0)/7 = 1; on a Monday it gives (0+7-1)/7 = 0.
            AppendNumber(out, (m_f.yearDay - 1 + 7 - wday0) / 7, 2, alt);
            return true;
        case 'W':
            // Same count with Monday first: (wday0+6)%7 makes Monday 0 and Sunday 6.
            AppendNumber(out, (m_f.yearDay - 1 + 7 - (wday0 + 6) % 7) / 7, 2, alt);
            return true;
        case 'w':
            AppendNumber(out, wday0, 1, alt);
            return true;
        case 'y':
            // Keeps the last two digits: 2009 gives 09.
            AppendNumber(out, m_f.year % 100, 2, alt);
            return true;
        case 'Y':
            AppendNumber(out, m_f.year, 1, alt);
            return true;
        case '%':
            out += '%';
            return true;
        default:
            return false;
        }
    }

    const DateFields& m_f;
    bool m_invariant;
    std::optional<DateNames> m_user;
};

} // namespace

std::string FormatDateFields(const DateFields& fields, std::string_view format, bool invariant) {
    std::string out;
    Formatter(fields, invariant).Run(format, out);
    return out;
}

} // namespace dates::Internal
