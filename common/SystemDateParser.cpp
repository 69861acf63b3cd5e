/*
 * Turns a date and/or time text into a DATE. Tokenize splits the text into numbers, words and the
 * separators /-.,: and stores them in a fixed-size list. Reader::Read then walks the tokens once:
 * it skips a leading weekday, collects date items with the separators between them, and hands a
 * number followed by ':' or AM/PM to ReadTime. DatePart uses the count of month names and the
 * separators to decide which form the items take, and checks the result against the calendar.
 * ParseSystemDate runs these steps in order, stops at the first refusal, and combines the day and
 * the seconds as the flags ask.
 */
#include "common/SystemDateParser.h"

#include "common/CivilDate.h"
#include "common/RegionalSettings.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace dates::Internal {

namespace {

// Compares letter by letter after std::toupper, so "mar" matches "MAR"; texts of different lengths
// never match.
bool EqualsAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// 1 to 12 for an English month name or its first three letters, else 0.
int MonthOfWord(std::string_view word) {
    // Each name matches in full or by its first three letters only, so "Sept" matches no month.
    static const char* const months[12] = {"JANUARY",   "FEBRUARY", "MARCH",    "APRIL",
                                           "MAY",       "JUNE",     "JULY",     "AUGUST",
                                           "SEPTEMBER", "OCTOBER",  "NOVEMBER", "DECEMBER"};
    for (int i = 0; i < 12; ++i) {
        std::string_view full = months[i];
        if (EqualsAscii(word, full) || EqualsAscii(word, full.substr(0, 3)))
            return i + 1;
    }
    return 0;
}

// Uses the same matching as MonthOfWord: "Thu" and "thursday" are weekdays, "Thurs" is not.
bool IsWeekdayWord(std::string_view word) {
    static const char* const days[7] = {"SUNDAY",   "MONDAY", "TUESDAY", "WEDNESDAY",
                                        "THURSDAY", "FRIDAY", "SATURDAY"};
    for (std::string_view day : days)
        if (EqualsAscii(word, day) || EqualsAscii(word, day.substr(0, 3)))
            return true;
    return false;
}

struct Token {
    enum Kind { Number, Word, Separator } kind = Number;
    std::string_view text;
    int value = 0; // numbers of up to 9 digits
};

// Room for the longest form ("Thursday, March 05, 2009 10:30:15 PM" has 13 tokens) and more; a
// text with more tokens is none of the forms. Fixed, because every stored date of every schedule
// is read on each tick.
constexpr std::size_t kMaxTokens = 32;

// A fixed-capacity list that refuses what does not fit.
template <class T> class Small {
public:
    bool push_back(const T& item) {
        if (m_size == kMaxTokens)
            return false;
        m_items[m_size++] = item;
        return true;
    }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    T& operator[](std::size_t i) { return m_items[i]; }
    const T& operator[](std::size_t i) const { return m_items[i]; }
    T& back() { return m_items[m_size - 1]; }
    const T& back() const { return m_items[m_size - 1]; }
    const T* begin() const { return m_items; }
    const T* end() const { return m_items + m_size; }

private:
    T m_items[kMaxTokens] = {};
    std::size_t m_size = 0;
};

using Tokens = Small<Token>;

// Skips blanks and returns false on any other character, on a run of more than 9 digits (which
// keeps value within int) or when the list is full. Each run of letters or digits is one token,
// and each separator character is its own token: "05-Mar-09" gives 05, -, Mar, -, 09.
bool Tokenize(std::string_view text, Tokens& tokens) {
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (std::isspace(c)) {
            ++i;
        } else if (std::isdigit(c)) {
            std::size_t end = i;
            while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])))
                ++end;
            if (end - i > 9)
                return false;
            Token t{Token::Number, text.substr(i, end - i), 0};
            for (char d : t.text)
                t.value = t.value * 10 + (d - '0');
            if (!tokens.push_back(t))
                return false;
            i = end;
        } else if (std::isalpha(c)) {
            std::size_t end = i;
            while (end < text.size() && std::isalpha(static_cast<unsigned char>(text[end])))
                ++end;
            if (!tokens.push_back({Token::Word, text.substr(i, end - i), 0}))
                return false;
            i = end;
        } else if (c == '/' || c == '-' || c == '.' || c == ',' || c == ':') {
            if (!tokens.push_back({Token::Separator, text.substr(i, 1), 0}))
                return false;
            ++i;
        } else {
            return false;
        }
    }
    return true;
}

// The separators between two date items (or after the last one): how many, and the first.
struct Gap {
    int count = 0;
    char first = 0;
    // Keeps the first separator seen; later ones only raise count.
    void Add(char c) {
        if (count++ == 0)
            first = c;
    }
    bool operator==(const Gap&) const = default;
};

struct DateItem {
    int number = 0; // 0 for the month name
    int digits = 0;
    int month = 0; // the month name's month
    Gap gapAfter;  // separators between this item and the next, or after the last one
};

// The latest year a two-digit year can stand for: 20 years after the clock's year, so the window
// slides with the clock and dates a little ahead (a schedule's end next January) stay in their
// century.
int TwoDigitYearMax() {
    return std::min(COleDateTime::GetCurrentTime().GetYear() + 20, 9999);
}

// Three or more digits give the year as written. Otherwise the number goes into the hundred years
// ending at TwoDigitYearMax: with a max of 2044, 44 gives 2044, while 45 gives 2045, which is past
// the max, so 1945.
int ExpandYear(const DateItem& item) {
    if (item.digits > 2)
        return item.number;
    const int max = TwoDigitYearMax();
    const int year = max / 100 * 100 + item.number;
    return year > max ? year - 100 : year;
}

int AmPmOf(const Token& t) {
    if (t.kind != Token::Word)
        return 0;
    if (EqualsAscii(t.text, "AM"))
        return 1;
    if (EqualsAscii(t.text, "PM"))
        return 2;
    return 0;
}

class Reader {
public:
    explicit Reader(const Tokens& tokens) : m_tokens(tokens) {}

    // Each separator waits in pending until the next item shows where it belongs. For "Thursday,
    // March 05, 2009 10:30:15 PM", the comma after the weekday is dropped when March arrives.
    // March gets an empty gap and 05 gets the comma that follows it. The number 10 starts the time
    // because a colon follows it.
    bool Read() {
        enum { Nothing, Date, Weekday, Time } prev = Nothing;
        Gap pending;
        // A date that ends in a separator ("2009.03.05.", as pictures like "yyyy.MM.dd." write
        // it) keeps it as its last gap, and no date item may follow; DatePart decides whether
        // it fits the date.
        bool dateClosed = false;
        for (m_at = 0; m_at < m_tokens.size();) {
            const Token& t = m_tokens[m_at];
            if (t.kind == Token::Separator) {
                // A separator may follow only a date item or the weekday. A colon outside a time,
                // or a separator at the start or after the time, rejects the text.
                if (t.text[0] == ':' || (prev != Date && prev != Weekday))
                    return false;
                pending.Add(t.text[0]);
                ++m_at;
                continue;
            }
            if (t.kind == Token::Number && IsTimeStart()) {
                // Separators between a date and a time become the date's last gap and close the
                // date, as in "2009.03.05. 10:30".
                if (pending.count != 0) {
                    if (prev != Date)
                        return false;
                    m_items.back().gapAfter = pending;
                    pending = {};
                    dateClosed = true;
                }
                if (!ReadTime())
                    return false;
                prev = Time;
                continue;
            }
            if (dateClosed)
                return false;
            DateItem item;
            if (t.kind == Token::Number) {
                if (t.text.size() > 4)
                    return false;
                item.number = t.value;
                item.digits = static_cast<int>(t.text.size());
            } else if (int month = MonthOfWord(t.text)) {
                item.month = month;
            } else if (IsWeekdayWord(t.text) && prev == Nothing) {
                prev = Weekday;
                ++m_at;
                continue;
            } else {
                return false;
            }
            // Separators after the weekday are dropped, so "Thursday, March 5" reads like "March
            // 5".
            if (prev == Date)
                m_items.back().gapAfter = pending;
            else if (pending.count != 0 && prev != Weekday)
                return false;
            pending = {};
            if (!m_items.push_back(item))
                return false;
            prev = Date;
            ++m_at;
        }
        // Separators left at the end become the last item's gap, like the final "." of
        // "5.3.2009."; only the all-number form accepts them.
        if (pending.count != 0) {
            if (prev != Date)
                return false;
            m_items.back().gapAfter = pending;
        }
        // A lone weekday ("Thursday") gives neither a date nor a time, so it is refused.
        return m_hasTime || !m_items.empty();
    }

    // The day number of the date part, if there is one.
    bool DatePart(std::optional<std::int64_t>& day) const {
        // A text with only a time leaves day empty, and ParseSystemDate then uses day 0.
        if (m_items.empty())
            return true;
        int monthItems = 0;
        Small<DateItem> numbers;
        for (const DateItem& item : m_items) {
            if (item.month)
                ++monthItems;
            else
                numbers.push_back(item);
        }
        // At most one separator may stand between two items: "5,, Mar" is refused, while "Mar 5"
        // with none passes.
        for (std::size_t i = 0; i + 1 < m_items.size(); ++i)
            if (m_items[i].gapAfter.count > 1)
                return false;
        const Gap& trailing = m_items.back().gapAfter;
        int y = 0, m = 0, d = 0;
        // In the month-name form the numbers may stand on either side of the name: "Mar 5, 2009",
        // "5 Mar 2009" and "05-Mar-09" all give month 3, day 5. A trailing separator is refused in
        // this form.
        if (monthItems == 1) {
            if (trailing.count != 0)
                return false;
            for (const DateItem& item : m_items)
                if (item.month)
                    m = item.month;
            if (numbers.size() == 1) {
                // A lone number of three or more digits is the year, with day 1 ("March 2009");
                // otherwise it is the day, in the clock's year.
                if (numbers[0].digits >= 3) {
                    y = numbers[0].number;
                    d = 1;
                } else {
                    d = numbers[0].number;
                    y = COleDateTime::GetCurrentTime().GetYear();
                }
            } else if (numbers.size() == 2) {
                // The first number is the year only if it has three or more digits; otherwise the
                // second one is. "2009 Mar 5" and "5 Mar 09" both give day 5.
                const bool yearFirst = numbers[0].digits >= 3;
                y = ExpandYear(numbers[yearFirst ? 0 : 1]);
                const DateItem& dayItem = numbers[yearFirst ? 1 : 0];
                if (dayItem.digits > 2)
                    return false;
                d = dayItem.number;
            } else {
                return false;
            }
        } else if (monthItems == 0) {
            // All numbers: one separator from "/-." between each pair, the same throughout, and
            // perhaps once more at the end.
            if (m_items.size() < 2)
                return false;
            // Every gap must equal the first, which must be exactly one of "/-.": "12/25/2008"
            // passes, "12/25-2008" does not. The trailing gap may be empty or that same separator.
            const Gap sep = m_items[0].gapAfter;
            if (sep.count != 1 || (sep.first != '/' && sep.first != '-' && sep.first != '.'))
                return false;
            for (std::size_t i = 0; i + 1 < m_items.size(); ++i)
                if (!(m_items[i].gapAfter == sep))
                    return false;
            if (trailing.count != 0 && !(trailing == sep))
                return false;
            // A first number of three or more digits forces year-month-day order. Otherwise the
            // user's picture decides, so under a day-first picture "25.12.08" is day 25 of month
            // 12.
            const DateOrder order =
                (numbers.size() == 3 && numbers[0].digits >= 3) ? DateOrder::YearMonthDay : UserDateOrder();
            const DateItem *yItem = nullptr, *mItem = nullptr, *dItem = nullptr;
            if (numbers.size() == 3) {
                switch (order) {
                case DateOrder::MonthDayYear:
                    mItem = &numbers[0], dItem = &numbers[1], yItem = &numbers[2];
                    break;
                case DateOrder::DayMonthYear:
                    dItem = &numbers[0], mItem = &numbers[1], yItem = &numbers[2];
                    break;
                case DateOrder::YearMonthDay:
                    yItem = &numbers[0], mItem = &numbers[1], dItem = &numbers[2];
                    break;
                }
            } else if (numbers.size() == 2) {
                // With two numbers, only a day-first picture puts the day first; the other
                // pictures read month then day, and the year is the clock's.
                const bool dayFirst = order == DateOrder::DayMonthYear;
                dItem = &numbers[dayFirst ? 0 : 1];
                mItem = &numbers[dayFirst ? 1 : 0];
            } else {
                return false;
            }
            // The month and the day must each have one or two digits, so "12/2009/25" read
            // month-first is refused.
            if (mItem->digits > 2 || dItem->digits > 2)
                return false;
            m = mItem->number;
            d = dItem->number;
            y = yItem ? ExpandYear(*yItem) : COleDateTime::GetCurrentTime().GetYear();
        } else {
            return false;
        }
        // Nothing above keeps month or day within their ranges; only this check does.
        if (!IsValidCivil(y, m, d))
            return false;
        day = DayFromCivil(y, m, d);
        return true;
    }

    // Seconds after midnight of the time part, if there is one.
    // Seconds of the day read, or 0 when the text held no time.
    int TimeSeconds() const { return m_hasTime ? m_timeSeconds : 0; }

private:
    // A number starts a time when a colon or AM/PM follows it: "5 PM" and "10:30" do, "5 Mar" does
    // not.
    bool IsTimeStart() const {
        if (m_at + 1 >= m_tokens.size())
            return false;
        const Token& next = m_tokens[m_at + 1];
        return (next.kind == Token::Separator && next.text[0] == ':') || AmPmOf(next) != 0;
    }

    bool ReadNumber(int maxDigits, int& value) {
        if (m_at >= m_tokens.size() || m_tokens[m_at].kind != Token::Number ||
            static_cast<int>(m_tokens[m_at].text.size()) > maxDigits)
            return false;
        value = m_tokens[m_at++].value;
        return true;
    }

    bool ReadColon() {
        if (m_at < m_tokens.size() && m_tokens[m_at].kind == Token::Separator &&
            m_tokens[m_at].text[0] == ':') {
            ++m_at;
            return true;
        }
        return false;
    }

    // Only one time is allowed per text, and each part takes at most two digits; a colon must be
    // followed by a number, so "10:" is refused. With AM or PM the hour must be 0 to 12: 12 AM
    // gives 0, 12 PM gives 12, 7 PM gives 19. Without AM or PM the hour must be 0 to 23. "10:30:15
    // PM" gives 22*3600 + 30*60 + 15 = 81015 seconds.
    bool ReadTime() {
        if (m_hasTime)
            return false;
        int h = 0, m = 0, s = 0;
        if (!ReadNumber(2, h))
            return false;
        if (ReadColon()) {
            if (!ReadNumber(2, m))
                return false;
            if (ReadColon() && !ReadNumber(2, s))
                return false;
        }
        int ampm = m_at < m_tokens.size() ? AmPmOf(m_tokens[m_at]) : 0;
        if (ampm) {
            ++m_at;
            if (h > 12)
                return false;
            if (h == 12)
                h = 0;
            if (ampm == 2)
                h += 12;
        }
        if (h > 23 || m > 59 || s > 59)
            return false;
        m_timeSeconds = h * 3600 + m * 60 + s;
        m_hasTime = true;
        return true;
    }

    const Tokens& m_tokens;
    std::size_t m_at = 0;
    Small<DateItem> m_items;
    // Two plain fields rather than an optional: GCC 12 at -O3 misreads the optional's payload.
    int m_timeSeconds = 0;
    bool m_hasTime = false;
};

} // namespace

// Both steps must pass before the flags matter. VAR_TIMEVALUEONLY drops the day. VAR_DATEVALUEONLY
// drops the time unless VAR_TIMEVALUEONLY is also set, in which case only the time remains.
bool ParseSystemDate(std::string_view text, DWORD flags, LCID /*locale*/, DATE& result) {
    Tokens tokens;
    if (!Tokenize(text, tokens) || tokens.empty())
        return false;
    Reader reader(tokens);
    std::optional<std::int64_t> day;
    if (!reader.Read() || !reader.DatePart(day))
        return false;
    const std::int64_t date = (flags & VAR_TIMEVALUEONLY) ? 0 : day.value_or(0);
    const std::int64_t time =
        (flags & VAR_DATEVALUEONLY) && !(flags & VAR_TIMEVALUEONLY) ? 0 : reader.TimeSeconds();
    result = SecondsToDate(date * kSecondsPerDay + time);
    return true;
}

} // namespace dates::Internal
