#include "webserver/Request.h"

std::string CRequest::GetHeaderValue(const std::string& name) const {
    std::string key = name;
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    auto it = m_headers.find(key);
    return it == m_headers.end() ? std::string() : it->second;
}
