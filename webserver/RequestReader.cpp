#include "webserver/RequestReader.h"

#include "common/Clock.h"
#include "webserver/HttpText.h"
#include "webserver/Request.h"

CRequestReader::Read CRequestReader::Consume(const BYTE* data, int count) {
    if (m_state == kComplete)
        return Read::Dropped; // a request is served once; what follows it is dropped
    int index = 0;
    bool headEnded = false;
    if (m_state == kRequestLine || m_state == kHeaderLines) {
        while (index < count) {
            std::string line;
            int from = index;
            BOOL whole = GetLine(data, count, line, index);
            m_headBytes += index - from;
            if (m_headBytes > kMaxHead || static_cast<int>(m_partial.size()) > kMaxLine ||
                static_cast<int>(line.size()) > kMaxLine)
                return Refuse();
            if (!whole)
                break;
            if (line.empty()) {
                m_state = kBody;
                headEnded = true;
                break;
            }
            ParseRequest(line);
        }
    }
    if (headEnded) {
        if (HasBody()) {
            if (m_request.m_contentLength > kMaxBody)
                return Refuse();
            m_headEndedAt = TheClock().MonotonicMs();
            if (index < count)
                m_request.m_body.Append(data + index, count - index);
        } else {
            m_state = kComplete;
        }
    } else if (m_state == kBody) {
        int room = static_cast<int>(kMaxBody) - m_request.m_body.GetLength();
        m_request.m_body.Append(data, count < room ? count : room);
    }
    if (m_state == kBody && m_request.m_body.GetLength() >= m_request.m_contentLength)
        m_state = kComplete;
    return m_state == kComplete ? Read::Complete : Read::More;
}

CRequestReader::Read CRequestReader::Refuse() {
    m_state = kComplete;
    return Read::Refused;
}

bool CRequestReader::TimedOut(std::int64_t now) const {
    if (m_state == kBody)
        return now - m_headEndedAt >= kBodyTimeoutMs;
    if (m_state != kComplete)
        return now - m_startedAt >= kHeadTimeoutMs;
    return false;
}

BOOL CRequestReader::GetLine(const BYTE* data, int count, std::string& line, int& index) {
    line = m_partial;
    while (index < count) {
        char c = static_cast<char>(data[index++]);
        if (c == '\n') {
            m_partial.clear();
            return TRUE;
        }
        if (c != '\r')
            line += c;
    }
    m_partial = line;
    return FALSE;
}

void CRequestReader::ParseRequest(const std::string& line) {
    auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
    };
    auto trimLeft = [&](std::string s) {
        std::size_t i = 0;
        while (i < s.size() && isSpace(s[i]))
            ++i;
        return s.substr(i);
    };
    if (m_state == kRequestLine) {
        std::size_t blank = line.find(' ');
        if (blank != std::string::npos) {
            m_request.m_method = line.substr(0, blank);
            std::string rest = trimLeft(line.substr(blank + 1));
            std::string url;
            std::size_t next = rest.find(' ');
            if (next == std::string::npos) {
                url = rest;
                while (!url.empty() && isSpace(url.back()))
                    url.pop_back();
            } else {
                url = rest.substr(0, next);
                m_request.m_version = trimLeft(rest.substr(next + 1));
            }
            std::string query;
            if (std::size_t mark = url.find('?'); mark != std::string::npos) {
                query = url.substr(mark + 1);
                url.erase(mark);
            }
            m_request.m_query = query;
            UrlDecode(url, FALSE, m_request.m_url);
            // A page is recognised on the decoded URL and in any case, so that no spelling of a
            // page's name ("%2Ephp3", ".PHP3") gets its source served as a file.
            std::string target = m_request.m_url + (query.empty() ? "" : "?" + query);
            for (char& c : target)
                if (c >= 'A' && c <= 'Z')
                    c = static_cast<char>(c - 'A' + 'a');
            if (target.find(".php") != std::string::npos)
                m_request.m_kind = CRequest::kPage;
        }
        m_state = kHeaderLines;
        return;
    }
    std::size_t colon = line.find(':');
    if (colon == std::string::npos)
        return;
    std::string name = line.substr(0, colon);
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    m_request.m_headers[name] = trimLeft(line.substr(colon + 1));
}

BOOL CRequestReader::HasBody() {
    std::string value = m_request.GetHeaderValue("Content-Length");
    if (value.empty())
        return FALSE;
    // Leading blanks, an optional sign, digits up to the first other character; saturating.
    std::size_t i = 0;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '-' || value[i] == '+'))
        negative = value[i++] == '-';
    std::int64_t length = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
        length = length > (INT64_MAX - 9) / 10 ? INT64_MAX : length * 10 + (value[i] - '0');
    if (negative && length > 0)
        return FALSE;
    m_request.m_contentLength = length;
    return TRUE;
}
