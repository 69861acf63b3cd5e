#pragma once
// The built-in phrase grammars behind DatePhraseParser(), internal to the scheduler library. Both
// take prepared text (trimmed, upper-cased, blank runs collapsed, abbreviations expanded) and
// write the result into out; out is meaningless on FALSE.

#include "scheduler/OleDateTimeEx.h"

#include <string>

namespace scheduler::Internal {

// Relative dates, holidays and date arithmetic ("3 DAYS AFTER CHRISTMAS", "TODAY+5").
BOOL ParseRelativeDatePhrase(const COleDateTimeEx& self, const std::string& text, COleDateTime& out);
// Clock times ("930", "5 OCLOCK", "10 PAST 3"), read with self's hour mode and PM threshold.
BOOL ParseTimePhraseText(const COleDateTimeEx& self, const std::string& text, COleDateTime& out);

// Phrases name other phrases as their operands ("2 DAYS AFTER 3 DAYS AFTER ..."); the nesting is
// bounded so that a long stored or typed text cannot exhaust the stack. A phrase nested deeper
// than kMaxPhraseNesting is not understood.
inline constexpr int kMaxPhraseNesting = 6;

class CPhraseNesting {
public:
    CPhraseNesting();
    ~CPhraseNesting();
    CPhraseNesting(const CPhraseNesting&) = delete;
    CPhraseNesting& operator=(const CPhraseNesting&) = delete;
    // False once the phrase lies deeper than the bound.
    bool Allowed() const;
};

// atoi of the whole text, saturating at the int range instead of overflowing.
int ReadInt(const std::string& text);

} // namespace scheduler::Internal
