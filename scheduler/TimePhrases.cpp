// The clock-time grammar of the free-text dates: bare numbers ("5", "930", "1745"), noon and
// midnight, "N O'CLOCK", counts of minutes or hours from now, and times relative to another time
// ("10 PAST 3", "5 TILL NOON", "HALF PAST 4"). Times are built as "hh:mm" text and read by the date
// parser, so they land on the zero date; a built time with minutes above 59 is still understood
// (TRUE) with an invalid value, which callers that need a value test.
#include "scheduler/DatePhraseGrammar.h"

#include "common/OleDateTimeSpan.h"

#include <strings.h>

#include <string>

namespace scheduler::Internal {

namespace {

using X = COleDateTimeEx;

enum class HourForm { ThreeDigits, FourDigits, OtherNumber, OClock };

// A bare hour without AM or PM, read by the hour mode (an unknown mode reads as mode 0).
int AdjustHour(const COleDateTimeEx& self, HourForm form, int h) {
    if (form == HourForm::OClock)
        return h < 7 ? h + 12 : h;
    switch (self.GetHourMode()) {
    case 1: {
        const int current = COleDateTime::GetCurrentTime().GetHour();
        if (form == HourForm::ThreeDigits)
            return h < current ? h + 12 : h;
        return h < 12 && h < current ? h + 12 : h;
    }
    case 2:
        if (form == HourForm::ThreeDigits)
            return h < self.GetPmThreshold() ? h + 12 : h;
        if (form == HourForm::FourDigits)
            return h;
        return h < 12 && h < self.GetPmThreshold() ? h + 12 : h;
    case 3:
        return h;
    default:
        return h < 7 ? h + 12 : h;
    }
}

// Builds "hh:mm" and lets the date parser read it as a time; understood whatever the parse gives.
BOOL BuildTime(const COleDateTimeEx& self, HourForm form, int h, int m, COleDateTime& out) {
    h = AdjustHour(self, form, h);
    if (h > 23)
        h = 23;
    const auto twoDigits = [](int value) {
        const std::string text = "00" + std::to_string(value);
        return text.substr(text.size() - 2);
    };
    const std::string written = twoDigits(h) + ":" + twoDigits(m);
    out.ParseDateTime(written.c_str(), VAR_TIMEVALUEONLY, LOCALE_USER_DEFAULT);
    return TRUE;
}

COleDateTime PlusMinutes(const COleDateTime& time, long long minutes) {
    return time + COleDateTimeSpan(static_cast<double>(minutes) / (24.0 * 60.0));
}

} // namespace

BOOL ParseTimePhraseText(const COleDateTimeEx& self, const std::string& given, COleDateTime& out) {
    const CPhraseNesting nesting;
    if (!nesting.Allowed())
        return FALSE;
    const std::string text = X::TrimText(given, true);
    const COleDateTime now = COleDateTime::GetCurrentTime();
    out = now;

    if (strcasecmp(text.c_str(), "now") == 0)
        return TRUE;
    if (strcasecmp(text.c_str(), "noon") == 0) {
        out.ParseDateTime("12:00 PM", 0, LOCALE_USER_DEFAULT);
        return TRUE;
    }
    if (strcasecmp(text.c_str(), "midnight") == 0) {
        out.ParseDateTime("12:00 AM", 0, LOCALE_USER_DEFAULT);
        return TRUE;
    }
    if (X::IsNumberText(text)) {
        if (text.size() == 3)
            return BuildTime(self, HourForm::ThreeDigits, ReadInt(text.substr(0, 1)), ReadInt(text.substr(1)),
                             out);
        if (text.size() == 4)
            return BuildTime(self, HourForm::FourDigits, ReadInt(text.substr(0, 2)), ReadInt(text.substr(2)),
                             out);
        return BuildTime(self, HourForm::OtherNumber, ReadInt(text), 0, out);
    }
    for (const char* mark : {"OCLOCK", "O'CLOCK", "O CLOCK"}) {
        const std::size_t at = text.find(mark);
        if (at != std::string::npos && at >= 2)
            return BuildTime(self, HourForm::OClock, X::LeadingNumber(text), 0, out);
    }

    const long long n = X::LeadingNumber(text);
    if (X::EndsWith(text, "MINUTES FROM NOW")) {
        out = PlusMinutes(now, n);
        return TRUE;
    }
    if (X::EndsWith(text, "HOURS FROM NOW")) {
        out = PlusMinutes(now, 60 * n);
        return TRUE;
    }
    if (X::EndsWith(text, "MINUTES AGO")) {
        out = PlusMinutes(now, -n);
        return TRUE;
    }
    if (X::EndsWith(text, "HOURS AGO")) {
        out = PlusMinutes(now, -60 * n);
        return TRUE;
    }

    if (X::FirstWordIsNumber(text)) {
        if (n < 1 || n > 58)
            return FALSE;
        const std::string rest = X::TrimText(text.substr(text.find(' ') + 1), true);
        const struct {
            const char* prefix;
            int sign;
        } forms[] = {{"MINUTES TILL ", -1},  {"TILL ", -1},         {"TIL ", -1},
                     {"MINUTES UNTIL ", -1}, {"UNTIL ", -1},        {"MINUTES PAST ", 1},
                     {"PAST ", 1},           {"MINUTES AFTER ", 1}, {"AFTER ", 1}};
        for (const auto& form : forms) {
            if (!X::StartsWith(rest, form.prefix))
                continue;
            const std::string prefix = form.prefix;
            COleDateTime base;
            if (!self.ParseTimePhrase(rest.size() > prefix.size() ? rest.substr(prefix.size()) : "", base))
                return FALSE;
            out = PlusMinutes(base, form.sign * n);
            return TRUE;
        }
        return FALSE;
    }

    if (X::StartsWith(text, "HALF PAST ")) {
        COleDateTime base;
        if (!self.ParseTimePhrase(text.size() > 10 ? text.substr(10) : "", base))
            return FALSE;
        out = PlusMinutes(base, 30);
        return TRUE;
    }
    return FALSE;
}

} // namespace scheduler::Internal
