#pragma once
// The seam through which COleDateTimeEx::ParseDateTime reaches the free-text phrase grammars
// (relative dates and holidays, spoken clock times) when the date parser cannot read a text.
// Phrases arrive prepared: trimmed, upper-cased, blank runs collapsed, abbreviations expanded.

#include "platform/WinTypes.h"

#include <string>

class COleDateTime;
class COleDateTimeEx;

class IDatePhraseParser {
public:
    virtual ~IDatePhraseParser() = default;
    // A date phrase ("TOMORROW", "2ND MONDAY IN MAY"); TRUE with the date in out when understood.
    virtual BOOL ParseRelativeDate(const COleDateTimeEx& self, const std::string& text,
                                   COleDateTime& out) const = 0;
    // A time phrase ("HALF PAST 4"), read with self's hour mode and PM threshold.
    virtual BOOL ParseTimePhrase(const COleDateTimeEx& self, const std::string& text,
                                 COleDateTime& out) const = 0;
};

// The grammars in force: the built-in ones (relative dates and US holidays, clock times) unless
// others were put in force.
const IDatePhraseParser& DatePhraseParser();

// Puts other grammars in force for the whole process (null: the built-in ones again). The parser
// must stay alive while it is in force.
void SetDatePhraseParser(const IDatePhraseParser* parser);
