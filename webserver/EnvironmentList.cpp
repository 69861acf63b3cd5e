/*
 * Builds environments for the page bridge. CEnvironmentList keeps "name=value" entries in
 * case-insensitive order and tracks the byte count that MakeBlock needs. The two free helpers
 * build text blocks and header-based variable names.
 */
#include "webserver/EnvironmentList.h"

#include <cstring>

namespace {

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// <0, 0, >0 as the two texts compare ignoring ASCII case.
int CompareNoCase(const std::string& a, const std::string& b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = static_cast<unsigned char>(Lower(a[i]));
        const unsigned char y = static_cast<unsigned char>(Lower(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    // Equal up to the shorter length: the shorter text sorts first, so "A=1" precedes "a=12".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace

void AppendEnvironmentEntry(std::string& block, const std::string& name, const std::string& value) {
    block.append(name).append("=").append(value).push_back('\x07');
}

void HeaderToVariableName(std::string& name) {
    for (char& c : name) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        else if (c == '-')
            c = '_';
    }
    name.insert(0, "HTTP_");
}

BOOL CEnvironmentList::Add(const std::string& name, const std::string& value) {
    std::string entry = name + "=" + value;
    m_size += entry.size() + 1;
    auto at = m_entries.begin();
    // Entries that compare equal keep their order of addition, and a repeated name is stored again
    // rather than replaced.
    while (at != m_entries.end() && CompareNoCase(*at, entry) <= 0)
        ++at;
    m_entries.insert(at, std::move(entry));
    return TRUE;
}

std::unique_ptr<char[]> CEnvironmentList::MakeBlock() const {
    // m_size starts at 2 and each Add adds the entry's length plus 1. One entry "A=1" gives 6
    // bytes: "A=1", 0, 0, 0.
    std::unique_ptr<char[]> block(new char[m_size]);
    std::size_t at = 0;
    for (const std::string& entry : m_entries) {
        std::memcpy(block.get() + at, entry.c_str(), entry.size() + 1);
        at += entry.size() + 1;
    }
    // at is now m_size − 2, so the block ends with this zero and the one below.
    block[at] = '\0';
    block[m_size - 1] = '\0';
    return block;
}
