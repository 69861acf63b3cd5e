/*
 * Opens the current month's log file under the data root when constructed and appends whole lines
 * to it. Escape and TimeText format the fields that go into those lines.
 */
#include "common/SkeyraLog.h"

#include "platform/DataRoot.h"

#include <cstdio>

CSkeyraLog::CSkeyraLog() : CSkeyraLog(std::time(nullptr)) {}

CSkeyraLog::CSkeyraLog(std::time_t now) {
    std::tm local{};
    localtime_r(&now, &local);
    std::string folder = platform::DataRoot() + "/Log";
    platform::MakeDirs(folder);
    char name[64];
    // tm_year counts from 1900 and tm_mon from 0, hence the +1900 and +1; month 3 is written "03".
    std::snprintf(name, sizeof name, "/Ocel%04d_%02d.log", local.tm_year + 1900, local.tm_mon + 1);
    m_path = folder + name;
    m_file.Open(m_path);
}

void CSkeyraLog::WriteLine(const std::string& text) {
    m_file.Append(text + "\r\n");
}

std::string CSkeyraLog::Escape(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        // A tab (0x09) becomes "\x09" and DEL becomes "\x7F", so no raw line break reaches the
        // file; bytes from 0x80 up pass unchanged.
        if (c < 0x20 || c == 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else if (c == '\\') {
            out += "\\\\";
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string CSkeyraLog::TimeText(std::time_t t) {
    char buf[64];
    if (!ctime_r(&t, buf))
        return {};
    std::string text = buf;
    // The ctime text ends with a newline, which is dropped so the time can lead a line.
    if (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}
