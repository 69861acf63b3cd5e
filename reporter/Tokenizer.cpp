/*
 * Splits a copied text into tokens by scanning forward from a stored position and skipping
 * delimiter runs before each token.
 */
#include "reporter/Tokenizer.h"

CTokenizer::CTokenizer(std::string_view text, std::string_view delimiters) : m_text(text) {
    AddDelimiters(delimiters);
}

void CTokenizer::AddDelimiters(std::string_view characters) {
    for (char c : characters)
        m_delimiters.set(static_cast<unsigned char>(c));
}

bool CTokenizer::Next(std::string& token) {
    token.clear();
    while (m_position < m_text.size() && IsDelimiter(m_text[m_position]))
        ++m_position;
    if (m_position >= m_text.size())
        return false;
    std::size_t end = m_position;
    while (end < m_text.size() && !IsDelimiter(m_text[end]))
        ++end;
    // For example, "a  b\t" with blank and tab as delimiters yields "a", then "b", then false.
    token.assign(m_text, m_position, end - m_position);
    m_position = end;
    return true;
}
