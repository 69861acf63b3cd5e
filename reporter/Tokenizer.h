#pragma once
// CTokenizer: splits a text at a set of delimiter bytes. Runs of delimiters count as one separator,
// leading and trailing ones produce nothing, and no empty token is ever returned. The reporter's
// command line is split at blanks and tabs, the update service's reply at line feeds.

#include <bitset>
#include <string>
#include <string_view>

class CTokenizer {
public:
    CTokenizer(std::string_view text, std::string_view delimiters);

    void AddDelimiters(std::string_view characters);
    // The next token: false (with an empty token) at the end of the text, and at every call after.
    bool Next(std::string& token);

private:
    bool IsDelimiter(char c) const { return m_delimiters.test(static_cast<unsigned char>(c)); }

    std::string m_text;
    std::bitset<256> m_delimiters;
    std::size_t m_position = 0;
};
