// Reply helpers, the file reply and the sending of a reply block by block.

#include "webserver/ReplyWriter.h"

#include "common/Helpers.h"
#include "platform/Net.h"
#include "webserver/ContentTypes.h"
#include "webserver/HttpStrings.h"
#include "webserver/HttpText.h"
#include "webserver/Request.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What one sendfile call is asked for at most (the system takes at most about 2 GiB a call).
constexpr std::int64_t kMostPerSendFile = std::int64_t(1) << 30;

// Reads a number field: leading blanks skipped, then every character of the field added up as a
// digit. FALSE when the text is too short for the field.
bool DateField(const std::string& text, std::size_t at, std::size_t length, int& value) {
    if (at + length > text.size())
        return false;
    std::size_t i = at;
    while (i < at + length && text[i] == ' ')
        ++i;
    value = 0;
    for (; i < at + length; ++i)
        value = value * 10 + (static_cast<unsigned char>(text[i]) - 48);
    return true;
}

bool MonthField(const std::string& text, std::size_t at, int& month) {
    static const char* const names[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};
    if (at + 3 > text.size())
        return false;
    const std::string name = AsciiLower(text.substr(at, 3));
    month = 13;
    for (int i = 0; i < 12; ++i)
        if (name == names[i])
            month = i + 1;
    return true;
}

} // namespace

void CReplyWriter::Append(const std::string& text) {
    m_reply.Append(text);
}

void CReplyWriter::WriteStatusLine(const std::string& status) {
    Append("HTTP/1.1 " + status + "\r\n");
    const std::string server = LoadHttpString(HttpString::kServerName);
    if (!server.empty())
        AddHeader("Server", server);
    std::string date;
    FormatHttpDate(nullptr, date);
    AddHeader("Date", date);
}

void CReplyWriter::BeginResponse(int id) {
    m_request.m_status = id;
    WriteStatusLine(LoadHttpString(id));
}

void CReplyWriter::SendError(int id) {
    BeginResponse(id);
    Append("\r\n");
}

void CReplyWriter::AddHeader(const std::string& name, const std::string& value) {
    if (name == "Content-type" && AsciiLower(value) == "image/jpeg") {
        const std::string& url = m_request.m_url;
        for (const char* live : {"jpeg.jpg", "jpeg2.jpg", "jpeh.jpg", "jpeh2.jpg"})
            if (url.find(live) != std::string::npos) {
                AddNoCacheHeaders();
                break;
            }
    }
    Append(name + ": " + value + "\r\n");
}

void CReplyWriter::AddNumberHeader(const std::string& name, std::int64_t value) {
    Append(name + ": " + std::to_string(value) + "\r\n");
}

std::string CReplyWriter::GetNoCacheHeaders() {
    std::string date;
    FormatHttpDate(nullptr, date);
    return "Expires: Mon, 26 Jul 1997 05:00:00 GMT\r\n"
           "Cache-Control: no-store, no-cache, must-revalidate\r\n"
           "Pragma: no-cache\r\n"
           "Last-modified: " +
           date + "\r\n";
}

void CReplyWriter::AddNoCacheHeaders() {
    Append(GetNoCacheHeaders());
}

BOOL CReplyWriter::ParseHttpDate(const std::string& text, std::time_t& time) {
    int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
    bool ok = false;
    if (text.size() > 3 && text[3] == ' ') { // Sun Nov  6 08:49:37 1994
        ok = DateField(text, 8, 2, day) && MonthField(text, 4, month) && DateField(text, 20, 4, year) &&
             DateField(text, 11, 2, hour) && DateField(text, 14, 2, minute) && DateField(text, 17, 2, second);
    } else if (text.size() > 3 && text[3] == ',') { // Sun, 06 Nov 1994 08:49:37 GMT
        ok = DateField(text, 5, 2, day) && MonthField(text, 8, month) && DateField(text, 12, 4, year) &&
             DateField(text, 17, 2, hour) && DateField(text, 20, 2, minute) && DateField(text, 23, 2, second);
    } else if (std::size_t p = text.find(", "); p != std::string::npos) { // Sunday, 06-Nov-94 08:49:37 GMT
        ok = DateField(text, p + 2, 2, day) && MonthField(text, p + 5, month) &&
             DateField(text, p + 9, 2, year) && DateField(text, p + 12, 2, hour) &&
             DateField(text, p + 15, 2, minute) && DateField(text, p + 18, 2, second);
        year += year < 51 ? 2000 : 1900;
    }
    if (!ok || year == 0)
        return FALSE;
    // HTTP dates are GMT: the fields are taken as UTC, so no daylight-saving change can shift them.
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    std::time_t built = timegm(&fields);
    std::tm check{};
    if (built == static_cast<std::time_t>(-1) || !gmtime_r(&built, &check) || check.tm_min != minute)
        return FALSE;
    time = built;
    return TRUE;
}

void CReplyWriter::ContentTypeOf() {
    const std::string& path = m_request.m_fullPath;
    const std::size_t dot = path.rfind('.');
    if (path.empty() || dot == std::string::npos)
        return;
    std::string type;
    if (CachedContentType(path.substr(dot), type))
        AddHeader("Content-type", type);
}

BOOL CReplyWriter::WriteFileHead() {
    // One open and one look at the open file give its size and time.
    CloseFile();
    m_file = open(m_request.m_fullPath.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (m_file < 0 || fstat(m_file, &info) != 0) {
        CloseFile();
        SendError(HttpString::kUnavailable);
        return FALSE;
    }
    std::time_t since = 0;
    const std::string ifModifiedSince = m_request.GetHeaderValue("If-Modified-Since");
    if (!ifModifiedSince.empty() && ParseHttpDate(ifModifiedSince, since) && info.st_mtime <= since) {
        BeginResponse(HttpString::kNotModified);
        CloseFile();
        Append("\r\n");
        return FALSE;
    }
    BeginResponse(HttpString::kOk);
    ContentTypeOf();
    AddNumberHeader("Content-length", static_cast<std::int64_t>(info.st_size));
    m_fileLeft = static_cast<std::int64_t>(info.st_size);
    const std::time_t seconds = info.st_mtime;
    std::string date;
    FormatHttpDate(&seconds, date);
    AddHeader("Last-Modified", date);
    Append("\r\n");
    return TRUE;
}

long CReplyWriter::ReadFile(void* into, std::size_t size) {
    for (;;) {
        const ssize_t n = read(m_file, into, size);
        if (n >= 0 || errno != EINTR)
            return static_cast<long>(n);
    }
}

long CReplyWriter::AppendFileBlock() {
    // Read straight into the reply buffer, behind what it holds.
    const int length = m_reply.GetLength();
    if (m_reply.GetCapacity() < length + kFileBlock)
        m_reply.Grow(length + kFileBlock);
    const int room = static_cast<int>(
        std::min<std::int64_t>(std::min(kFileBlock, m_reply.GetCapacity() - length), m_fileLeft));
    const long n = room > 0 ? ReadFile(m_reply.GetData() + length, static_cast<std::size_t>(room)) : 0;
    if (n > 0) {
        m_reply.SetLength(length + static_cast<int>(n));
        m_fileLeft -= n;
    }
    return n;
}

void CReplyWriter::StartBody() {
    if (AppendFileBlock() <= 0 || m_fileLeft <= 0)
        CloseFile();
}

void CReplyWriter::CloseFile() {
    if (m_file >= 0)
        close(m_file);
    m_file = -1;
    m_fileLeft = 0;
    m_readFile = false;
}

void CReplyWriter::SendScriptOutput() {
    BeginResponse(HttpString::kOk);
    AddHeader("Content-type", "text/html");
    AddNumberHeader("Content-length", static_cast<std::int64_t>(m_request.m_scriptOutput.size()));
    Append("\r\n");
    m_output = std::move(m_request.m_scriptOutput);
    m_outputSent = 0;
}

CReplyWriter::Sent CReplyWriter::Send(int fd, bool& moved) {
    moved = false;
    while (true) {
        if (m_sent < m_reply.GetLength()) {
            long n = platform::SocketSend(fd, m_reply.GetData() + m_sent,
                                          static_cast<std::size_t>(m_reply.GetLength() - m_sent));
            if (n == platform::kSocketWouldBlock)
                return Sent::Blocked;
            if (n < 0)
                return Sent::Failed;
            m_sent += static_cast<int>(n);
            moved = true;
            continue;
        }
        // The buffer is out: the next block of a page's output or of an attached file, else the end.
        m_reply.Reset();
        m_sent = 0;
        if (m_outputSent < m_output.size()) {
            const std::size_t n = std::min<std::size_t>(kFileBlock, m_output.size() - m_outputSent);
            m_reply.Append(m_output.data() + m_outputSent, static_cast<int>(n));
            m_outputSent += n;
            continue;
        }
        if (m_file >= 0 && m_fileLeft > 0 && m_readFile) {
            // Block by block through the reply buffer, which the top of the loop sends.
            const long n = AppendFileBlock();
            if (n < 0)
                return Sent::Failed;
            if (n > 0)
                continue;
        } else if (m_file >= 0 && m_fileLeft > 0) {
            // The system takes the file's pages as they are; the socket's bound on what it holds
            // unsent ends each call.
            const long n = platform::SocketSendFile(
                fd, m_file, static_cast<std::size_t>(std::min<std::int64_t>(m_fileLeft, kMostPerSendFile)));
            if (n == platform::kSocketWouldBlock)
                return Sent::Blocked;
            if (n == platform::kSocketCannotSendFile) {
                m_readFile = true; // a file system without splice: read it instead
                continue;
            }
            if (n < 0)
                return Sent::Failed;
            if (n > 0) {
                m_fileLeft -= n;
                moved = true;
                continue;
            }
        }
        // The file ended before its announced length (it shrank): the reply ends there.
        CloseFile();
        return Sent::Done;
    }
}
