// The relative date grammar of the free-text dates. Its steps are tried in order; the first that
// gives a date ends the parse. A step that recognises its form but cannot give a date (a month
// word that is no month, a holiday that does not exist) lets the later steps try. Whole-text
// phrases compare ignoring case; a count that is not a number reads as 0 ("A WEEK AGO" is now).
#include "scheduler/DatePhraseGrammar.h"

#include "common/OleDateTimeSpan.h"

#include <strings.h>

#include <climits>
#include <initializer_list>
#include <string>

namespace scheduler::Internal {

namespace {

using X = COleDateTimeEx;

// Indexed by weekday - 1, with weekday 1 as Sunday, which is the numbering of
// COleDateTime::GetDayOfWeek that the weekday steps compare against.
constexpr const char* kDayNames[7] = {"SUNDAY",   "MONDAY", "TUESDAY", "WEDNESDAY",
                                      "THURSDAY", "FRIDAY", "SATURDAY"};

// Whole-string equality ignoring case: "Tomorrow" matches "tomorrow", but nothing is trimmed, so a
// stray blank makes the phrase fail.
bool Is(const std::string& text, const char* phrase) {
    return strcasecmp(text.c_str(), phrase) == 0;
}

// Stops at the first phrase that matches; an empty list never matches.
bool IsAnyOf(const std::string& text, std::initializer_list<const char*> phrases) {
    for (const char* phrase : phrases)
        if (Is(text, phrase))
            return true;
    return false;
}

// Saturates rather than wraps: a count of 300000000 years is 3600000000 months, which becomes
// INT_MAX (2147483647).
int Clamp(long long value) {
    return static_cast<int>(value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : value);
}

// Adds whole days as a span, so the time of day of the date is kept; a negative count moves back.
COleDateTime PlusDays(const COleDateTime& date, long long days) {
    return date + COleDateTimeSpan(static_cast<double>(days));
}

// The date with its time part set to 00:00:00.
COleDateTime Midnight(int year, int month, int day) {
    return COleDateTime(year, month, day, 0, 0, 0);
}

// The text after the first blank, trimmed and upper-cased.
std::string AfterFirstWord(const std::string& text) {
    // Only the first blank splits the text; text with no blank gives an empty string.
    const std::size_t blank = text.find(' ');
    return blank == std::string::npos ? std::string() : X::TrimText(text.substr(blank + 1), true);
}

// What follows a prefix that StartsWith accepted (its trailing blank may be missing at the end).
std::string AfterPrefix(const std::string& text, const std::string& prefix) {
    // When the text is no longer than the prefix, as "DAYS FROM" against "DAYS FROM ", the
    // remainder is empty.
    return text.size() > prefix.size() ? text.substr(prefix.size()) : std::string();
}

// Six or eight digits are a date written without separators ("010208").
bool DigitDate(const std::string& text, COleDateTime& out) {
    // Only all-digit text of length 6 or 8 qualifies, so "0102081" or "01-02-08" go on to the
    // other steps.
    if (!X::IsNumberText(text) || (text.size() != 6 && text.size() != 8))
        return false;
    // Slashes go after the second and fourth digits: "010208" becomes "01/02/08" and "01022008"
    // becomes "01/02/2008"; the user locale then decides which part is the day and which is the
    // month.
    const std::string written = text.substr(0, 2) + "/" + text.substr(2, 2) + "/" + text.substr(4);
    COleDateTime date;
    // A text that does not parse, an invalid result or the zero date leaves out untouched and
    // returns false.
    if (!date.ParseDateTime(written.c_str(), VAR_DATEVALUEONLY, LOCALE_USER_DEFAULT) ||
        date.GetStatus() != COleDateTime::valid || X::IsZeroDate(date))
        return false;
    out = date;
    return true;
}

// Phrases that are the whole text.
bool WholeTextPhrase(const std::string& text, const COleDateTime& now, COleDateTime& out) {
    // These two keep the current time of day as well as the date.
    if (IsAnyOf(text, {"today", "now"})) {
        out = now;
        return true;
    }
    // Fixed day offsets from now; for example "day after tomorrow" is now + 2 days.
    const struct {
        const char* phrase;
        int days;
    } steps[] = {{"yesterday", -1}, {"day before yesterday", -2},
                 {"tomorrow", 1},   {"day after tomorrow", 2},
                 {"next week", 7},  {"last week", -7}};
    for (const auto& step : steps) {
        if (Is(text, step.phrase)) {
            out = PlusDays(now, step.days);
            return true;
        }
    }
    // Bare holiday names are tried here, before the year and weekday phrases.
    if (X::GetBareHolidayDate(text, out))
        return true;
    if (IsAnyOf(text, {"NEXT YEAR", "THIS NEXT YEAR"})) {
        // The same month and day one year on, at midnight; "LAST YEAR" below goes one year back in
        // the same way.
        out = Midnight(now.GetYear() + 1, now.GetMonth(), now.GetDay());
        return true;
    }
    if (IsAnyOf(text, {"PAST YEAR", "THIS PAST YEAR", "LAST YEAR", "THIS LAST YEAR"})) {
        out = Midnight(now.GetYear() - 1, now.GetMonth(), now.GetDay());
        return true;
    }
    // 1 for Sunday through 7 for Saturday, matching the kDayNames index.
    const int today = now.GetDayOfWeek();
    for (int weekday = 1; weekday <= 7; ++weekday) {
        const std::string name = kDayNames[weekday - 1];
        if (IsAnyOf(text,
                    {("LAST " + name).c_str(), ("THIS PAST " + name).c_str(), ("PAST " + name).c_str()})) {
            // Days back to the named weekday: on a Wednesday (4), "LAST MONDAY" (2) gives (4 - 2 +
            // 7) % 7 = 2; "LAST WEDNESDAY" gives 0, which becomes a full week back.
            const int back = (today - weekday + 7) % 7;
            out = PlusDays(now, -(back == 0 ? 7 : back));
            return true;
        }
    }
    for (int weekday = 1; weekday <= 7; ++weekday) {
        const std::string name = kDayNames[weekday - 1];
        if (IsAnyOf(text, {("NEXT " + name).c_str(), name.c_str()})) {
            // Days ahead: on a Friday (6), "MONDAY" or "NEXT MONDAY" (2) gives (2 - 6 + 7) % 7 =
            // 3; the same weekday gives 0, which becomes 7, so a weekday is never today.
            const int ahead = (weekday - today + 7) % 7;
            out = PlusDays(now, ahead == 0 ? 7 : ahead);
            return true;
        }
    }
    // The singular forms and their plural misspellings with no usable count all mean one day.
    if (IsAnyOf(text, {"ONE DAY AGO", "1 DAY AGO", "A DAY AGO", "DAY AGO", "ONE DAYS AGO", "1 DAYS AGO",
                       "A DAYS AGO", "DAYS AGO"})) {
        out = PlusDays(now, -1);
        return true;
    }
    if (IsAnyOf(text, {"ONE DAY FROM NOW", "1 DAY FROM NOW", "A DAY FROM NOW", "DAY FROM NOW",
                       "ONE DAYS FROM NOW", "1 DAYS FROM NOW", "A DAYS FROM NOW", "DAYS FROM NOW"})) {
        out = PlusDays(now, 1);
        return true;
    }
    return false;
}

// Day and week counts: "3 DAYS AGO", "2 WEEKS FROM NOW"; the count is read without checking it is a number.
bool DayAndWeekCounts(const std::string& text, const COleDateTime& now, COleDateTime& out) {
    // The count is read before any ending is matched; the day endings are tested before the week
    // endings, and the first that fits sets out.
    const long long n = X::LeadingNumber(text);
    if (X::EndsWith(text, " DAYS AGO") || X::EndsWith(text, " DAY AGO"))
        out = PlusDays(now, -n);
    else if (X::EndsWith(text, " DAYS FROM NOW") || X::EndsWith(text, " DAY FROM NOW"))
        out = PlusDays(now, n);
    else if (X::EndsWith(text, "WEEKS AGO") || X::EndsWith(text, "WEEK AGO"))
        out = PlusDays(now, -7 * n);
    else if (X::EndsWith(text, "WEEKS FROM NOW") || X::EndsWith(text, "WEEK FROM NOW"))
        out = PlusDays(now, 7 * n);
    else
        return false;
    return true;
}

// Month and year counts; unit is "MONTH" or "YEAR", months per unit 1 or 12.
bool UnitCounts(const std::string& text, const std::string& unit, int monthsPerUnit, const COleDateTime& now,
                COleDateTime& out) {
    // Forms with the count as a word ("A MONTH AGO", "ONE YEAR FROM NOW", "MONTHS AGO") move by
    // exactly one unit, in monthsPerUnit months.
    const std::string singular = unit;
    const std::string plural = unit + "S";
    for (const std::string& tail : {std::string(" AGO"), std::string(" FROM NOW")}) {
        const bool ago = tail == " AGO";
        for (const std::string& count :
             {std::string("ONE "), std::string("1 "), std::string("A "), std::string()}) {
            if (Is(text, (count + singular + tail).c_str()) || Is(text, (count + plural + tail).c_str())) {
                out = ago ? X::MonthsBefore(monthsPerUnit, now) : X::MonthsAfter(monthsPerUnit, now);
                return true;
            }
        }
    }
    // With a numeric first word only the plural ending is accepted: "3 YEARS AGO" gives 3 * 12 =
    // 36 months back, while "3 YEAR AGO" does not match here.
    if (X::FirstWordIsNumber(text)) {
        // The product is formed in 64 bits and clamped, so a huge count cannot overflow the int
        // months argument.
        const int months = Clamp(static_cast<long long>(monthsPerUnit) * X::LeadingNumber(text));
        if (X::EndsWith(text, " " + plural + " AGO")) {
            out = X::MonthsBefore(months, now);
            return true;
        }
        if (X::EndsWith(text, " " + plural + " FROM NOW")) {
            out = X::MonthsAfter(months, now);
            return true;
        }
    }
    return false;
}

// The nth weekday of a month: "2ND TUESDAY IN NOVEMBER". The first prefix that fits decides.
bool NthWeekdayInMonth(const std::string& text, COleDateTime& out) {
    // The spellings accepted for each ordinal 1 to 5, including "FORTH" for the fourth.
    static const std::initializer_list<const char*> kOrdinals[5] = {{"1ST", "1", "FIRST"},
                                                                    {"2ND", "2", "SECOND"},
                                                                    {"3RD", "3", "THIRD"},
                                                                    {"4TH", "4", "FOURTH", "FORTH"},
                                                                    {"5TH", "5", "FIFTH"}};
    for (int weekday = 1; weekday <= 7; ++weekday) {
        for (int n = 1; n <= 5; ++n) {
            for (const char* word : kOrdinals[n - 1]) {
                // A prefix such as "2ND TUESDAY IN " must open the text; the weekday loop is
                // outermost, so the first weekday and ordinal that fit are used.
                if (!X::StartsWith(text, std::string(word) + " " + kDayNames[weekday - 1] + " IN "))
                    continue;
                // The month is taken from the last word, so "2ND TUESDAY IN NOVEMBER" reads
                // NOVEMBER.
                const std::size_t blank = text.rfind(' ');
                const int month = X::MonthFromName(X::TrimText(text.substr(blank + 1), true));
                // Returns at once rather than trying the remaining ordinals and weekdays, which
                // share no prefix with the one that matched.
                if (month == 0)
                    return false;
                const COleDateTime date = X::UpcomingNthWeekdayInMonth(n, weekday, month);
                if (date.GetStatus() != COleDateTime::valid)
                    return false;
                out = date;
                return true;
            }
        }
    }
    return false;
}

// Days before or after a base: "3 DAYS AFTER CHRISTMAS"; the base is any date or time phrase.
bool CountedStepsFromADate(const COleDateTimeEx& self, const std::string& text, COleDateTime& out) {
    // The text must open with a numeric count, for example "3 DAYS AFTER CHRISTMAS".
    if (!X::FirstWordIsNumber(text))
        return false;
    const long long n = X::LeadingNumber(text);
    // Here that is "DAYS AFTER CHRISTMAS"; the forms below are matched against it.
    const std::string rest = AfterFirstWord(text);
    enum class Unit { Days, Weeks, Months, Years };
    const struct {
        const char* prefix;
        Unit unit;
        int sign;
    } forms[] = {{"DAYS FROM ", Unit::Days, 1},      {"DAYS AFTER ", Unit::Days, 1},
                 {"DAYS BEFORE ", Unit::Days, -1},   {"WEEKS FROM ", Unit::Weeks, 1},
                 {"WEEKS AFTER ", Unit::Weeks, 1},   {"MONTHS BEFORE ", Unit::Months, -1},
                 {"MONTHS FROM ", Unit::Months, 1},  {"MONTHS AFTER ", Unit::Months, 1},
                 {"YEARS BEFORE ", Unit::Years, -1}, {"YEARS FROM ", Unit::Years, 1},
                 {"YEARS AFTER ", Unit::Years, 1}};
    for (const auto& form : forms) {
        if (!X::StartsWith(rest, form.prefix))
            continue;
        COleDateTime base;
        // The base goes back through the full date and time parser, which can re-enter this
        // grammar for a base such as "NEXT EASTER"; a base that does not parse ends this step with
        // false.
        if (!self.ParseDateOrTimePhrase(AfterPrefix(rest, form.prefix), base))
            return false;
        switch (form.unit) {
        case Unit::Days:
            // "3 DAYS BEFORE CHRISTMAS" is the Christmas date with sign -1 and n 3, so three days
            // earlier.
            out = PlusDays(base, form.sign * n);
            break;
        case Unit::Weeks:
            out = PlusDays(base, form.sign * 7 * n);
            break;
        case Unit::Months:
        case Unit::Years: {
            // Years are counted as months: "2 YEARS AFTER TODAY" is 24 months after the base,
            // clamped to int.
            const int months = Clamp((form.unit == Unit::Years ? 12 : 1) * n);
            out = form.sign < 0 ? X::MonthsBefore(months, base) : X::MonthsAfter(months, base);
            break;
        }
        }
        return true;
    }
    return false;
}

// A base plus or minus a count: "TODAY + 5", "5+TODAY", "CHRISTMAS - 1 WEEKS", "TOMORROW MINUS 3".
bool Arithmetic(const COleDateTimeEx& self, const std::string& text, COleDateTime& out) {
    // The operator groups are tried in this order and the first form found splits the text; spaced
    // forms come first, so "TODAY + 5" splits into "TODAY" and "5" with no blanks left over.
    const struct {
        std::initializer_list<const char*> forms;
        int sign;
    } operators[] = {
        {{" + ", " +", "+ ", "+"}, 1}, {{" PLUS "}, 1}, {{" - ", "- ", " -", "-"}, -1}, {{" MINUS "}, -1}};
    std::string left, right;
    int sign = 0;
    for (const auto& op : operators) {
        for (const char* form : op.forms) {
            // Only the first occurrence of the form splits the text; everything after it is the
            // right side.
            const std::size_t at = text.find(form);
            if (at == std::string::npos)
                continue;
            left = text.substr(0, at);
            right = text.substr(at + std::string(form).size());
            sign = op.sign;
            break;
        }
        // A sign is set only when a split was made, so this stops the search at the first operator
        // group that matched.
        if (sign != 0)
            break;
    }
    if (sign == 0)
        return false;
    // True for a numeric first word followed by exactly the unit, ignoring case: "1 WEEKS"
    // qualifies but "1 WEEK" does not.
    const auto countedUnit = [](const std::string& part, const char* unit) {
        return X::FirstWordIsNumber(part) && X::EqualsNoCase(AfterFirstWord(part), unit);
    };
    long long n = 0;
    const std::string* operand = nullptr;
    // A bare number is looked for on the left first, so in "5+TODAY" the left side gives the count
    // and "TODAY" is the base.
    if (X::IsNumberText(left)) {
        n = ReadInt(left);
        operand = &right;
    } else if (X::IsNumberText(right)) {
        n = ReadInt(right);
        operand = &left;
    } else if (countedUnit(left, "DAYS")) {
        n = X::LeadingNumber(left);
        operand = &right;
    } else if (countedUnit(left, "WEEKS")) {
        // Weeks become days here: "CHRISTMAS - 1 WEEKS" takes the right side and gives n = 7.
        n = 7LL * X::LeadingNumber(left);
        operand = &right;
    } else if (countedUnit(right, "DAYS")) {
        n = X::LeadingNumber(right);
        operand = &left;
    } else if (countedUnit(right, "WEEKS")) {
        n = 7LL * X::LeadingNumber(right);
        operand = &left;
    } else {
        return false;
    }
    COleDateTime date;
    if (!self.ParseDateOrTimePhrase(*operand, date))
        return false;
    // "TOMORROW MINUS 3" is the date of tomorrow with sign -1 and n 3, so three days earlier.
    out = PlusDays(date, sign * n);
    return true;
}

// Counted weekdays: "2 FRIDAYS AGO", "3 MONDAYS FROM NOW", within 200 days of today.
bool CountedWeekdays(const std::string& text, COleDateTime& out) {
    if (!X::FirstWordIsNumber(text))
        return false;
    const int n = X::LeadingNumber(text);
    for (int weekday = 1; weekday <= 7; ++weekday) {
        // The FRIDAYS of "2 FRIDAYS AGO"; the first weekday whose plural ending fits decides.
        if (X::EndsWith(text, std::string(kDayNames[weekday - 1]) + "S AGO")) {
            if (X::NthWeekdayBefore(n, weekday, out))
                return true;
            // When the backward count cannot be served, the forward forms below are still tried
            // but cannot match an "AGO" text, so the step ends false.
            break;
        }
    }
    for (int weekday = 1; weekday <= 7; ++weekday) {
        const std::string plural = std::string(kDayNames[weekday - 1]) + "S FROM ";
        // "FROM NOW" and "FROM TODAY" count the same; the lookup's answer is the step's result.
        if (X::EndsWith(text, plural + "NOW") || X::EndsWith(text, plural + "TODAY"))
            return X::NthWeekdayAfter(n, weekday, out) != FALSE;
    }
    return false;
}

// Next or last holiday: "NEXT EASTER", "LAST HALLOWEEN": this year's date, or the next (last) year's once
// this year's is not ahead (behind).
bool DirectedHoliday(const std::string& text, const COleDateTime& now, COleDateTime& out) {
    const struct {
        const char* prefix;
        int direction;
    } forms[] = {{"NEXT ", 1},  {"THIS NEXT ", 1},  {"LAST ", -1},
                 {"PAST ", -1}, {"THIS LAST ", -1}, {"THIS PAST ", -1}};
    for (const auto& form : forms) {
        if (!X::StartsWith(text, form.prefix))
            continue;
        // The holiday name after the direction word, trimmed and upper-cased.
        const std::string name = X::TrimText(AfterPrefix(text, form.prefix), true);
        const int year = now.GetYear();
        // An unknown holiday name ends this step with false.
        if (!X::GetHolidayInYear(out, name, year))
            return false;
        // In December "NEXT EASTER" finds this year's Easter already past (on or before now), so
        // next year's date is used; the same moment counts as passed.
        if (form.direction > 0 && out <= now)
            return X::GetHolidayInYear(out, name, year + 1) != FALSE;
        // For the backward forms a date today or later is not yet past, so last year's date is
        // used.
        if (form.direction < 0 && out >= now)
            return X::GetHolidayInYear(out, name, year - 1) != FALSE;
        return true;
    }
    return false;
}

// A holiday of a given year: "EASTER 2010".
bool HolidayWithYear(const std::string& text, COleDateTime& out) {
    // Only text whose last word is a number qualifies.
    if (!X::LastWordIsNumber(text))
        return false;
    const std::size_t blank = text.rfind(' ');
    // The last word gives the year and the rest gives the name: "EASTER 2010" becomes EASTER and
    // 2010.
    const int year = ReadInt(X::TrimText(text.substr(blank + 1), false));
    return X::GetHolidayInYear(out, X::TrimText(text.substr(0, blank), true), year) != FALSE;
}

// Counts from today: "IN 3 DAYS", "2 WEEKS", "IN 2 MONTHS"; the endings compare exactly.
bool PlainCounts(const std::string& text, const COleDateTime& now, COleDateTime& out) {
    // Compares the ending exactly, with case, unlike the case-ignoring whole-text phrases.
    const auto endsExactly = [&text](const std::string& suffix) {
        return text.size() >= suffix.size() &&
               text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    // At most one unit is chosen, tested in the order days, weeks, months, years.
    const bool days = endsExactly(" DAYS");
    const bool weeks = !days && endsExactly(" WEEKS");
    const bool months = !days && !weeks && endsExactly(" MONTHS");
    const bool years = !days && !weeks && !months && endsExactly(" YEARS");
    if (!days && !weeks && !months && !years)
        return false;
    // A leading "IN " is dropped, matched with case: "IN 3 DAYS" is read as "3 DAYS", giving now +
    // 3 days.
    const std::string counted = text.compare(0, 3, "IN ") == 0 ? text.substr(3) : text;
    const long long n = X::LeadingNumber(counted);
    if (days)
        out = PlusDays(now, n);
    else if (weeks)
        out = PlusDays(now, 7 * n);
    else if (months)
        out = X::MonthsAfter(Clamp(n), now);
    else
        out = X::MonthsAfter(Clamp(12 * n), now);
    return true;
}

} // namespace

BOOL ParseRelativeDatePhrase(const COleDateTimeEx& self, const std::string& text, COleDateTime& out) {
    // The guard lives for the whole parse, so the nested parses of a base in CountedStepsFromADate
    // and Arithmetic run while it is held; when it is not allowed the parse fails with out
    // untouched.
    const CPhraseNesting nesting;
    if (!nesting.Allowed())
        return FALSE;
    // A digit date is tried before the clock is read and ends the parse on success.
    if (DigitDate(text, out))
        return TRUE;
    const COleDateTime now = COleDateTime::GetCurrentTime();
    // Out starts at the current time, so a step that only offsets now begins from the same moment
    // that the other steps use.
    out = now;
    // The order decides overlapping forms: "3 DAYS FROM TODAY" is taken by CountedStepsFromADate
    // with base TODAY, but "3 DAYS FROM NOW" is taken first by DayAndWeekCounts.
    if (WholeTextPhrase(text, now, out) || DayAndWeekCounts(text, now, out) ||
        UnitCounts(text, "MONTH", 1, now, out) || UnitCounts(text, "YEAR", 12, now, out) ||
        NthWeekdayInMonth(text, out) || CountedStepsFromADate(self, text, out) ||
        Arithmetic(self, text, out) || CountedWeekdays(text, out) || DirectedHoliday(text, now, out) ||
        HolidayWithYear(text, out) || PlainCounts(text, now, out))
        return TRUE;
    return FALSE;
}

} // namespace scheduler::Internal
