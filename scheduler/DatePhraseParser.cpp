/*
 * Keeps the process-wide choice of phrase grammars together with two helpers for them: a
 * per-thread nesting guard and a saturating integer reader. DatePhraseParser() loads the atomic
 * override on every call and falls back to the built-in object, which only forwards to the grammar
 * functions, so a SetDatePhraseParser store is seen by the next call on any thread.
 */
#include "scheduler/DatePhraseParser.h"

#include "scheduler/DatePhraseGrammar.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>

namespace scheduler::Internal {

namespace {
// Depth of CPhraseNesting guards alive on this thread; each thread counts on its own.
thread_local int t_nesting = 0;
} // namespace

CPhraseNesting::CPhraseNesting() {
    ++t_nesting;
}

CPhraseNesting::~CPhraseNesting() {
    --t_nesting;
}

bool CPhraseNesting::Allowed() const {
    return t_nesting <= kMaxPhraseNesting;
}

int ReadInt(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    // Capping at INT_MAX + 1 stops long digit runs from overflowing yet lets "-2147483648" negate
    // to INT_MIN exactly; "99999999999" clamps to INT_MAX, and text without digits gives 0.
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        value = std::min<long long>(value * 10 + (text[i] - '0'), 1LL + INT_MAX);
    value = negative ? -value : value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

} // namespace scheduler::Internal

namespace {

class CBuiltInDatePhrases final : public IDatePhraseParser {
public:
    BOOL ParseRelativeDate(const COleDateTimeEx& self, const std::string& text,
                           COleDateTime& out) const override {
        return scheduler::Internal::ParseRelativeDatePhrase(self, text, out);
    }
    BOOL ParseTimePhrase(const COleDateTimeEx& self, const std::string& text,
                         COleDateTime& out) const override {
        return scheduler::Internal::ParseTimePhraseText(self, text, out);
    }
};

const CBuiltInDatePhrases g_builtIn;
std::atomic<const IDatePhraseParser*> g_override{nullptr};

} // namespace

const IDatePhraseParser& DatePhraseParser() {
    const IDatePhraseParser* parser = g_override.load();
    return parser ? *parser : g_builtIn;
}

void SetDatePhraseParser(const IDatePhraseParser* parser) {
    g_override.store(parser);
}
