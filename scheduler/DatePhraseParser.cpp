#include "scheduler/DatePhraseParser.h"

#include <atomic>

namespace {

class CNoDatePhrases final : public IDatePhraseParser {
public:
    BOOL ParseRelativeDate(const COleDateTimeEx&, const std::string&, COleDateTime&) const override {
        return FALSE;
    }
    BOOL ParseTimePhrase(const COleDateTimeEx&, const std::string&, COleDateTime&) const override {
        return FALSE;
    }
};

const CNoDatePhrases g_builtIn;
std::atomic<const IDatePhraseParser*> g_override{nullptr};

} // namespace

const IDatePhraseParser& DatePhraseParser() {
    const IDatePhraseParser* parser = g_override.load();
    return parser ? *parser : g_builtIn;
}

void SetDatePhraseParser(const IDatePhraseParser* parser) {
    g_override.store(parser);
}
