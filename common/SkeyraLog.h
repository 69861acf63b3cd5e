#pragma once
// CSkeyraLog: the monthly program log, "Log/Ocel<yyyy>_<mm>.log" under the data root. A writer makes
// one on the stack, writes its line and lets it go. Each line goes out in one append, so several
// camera processes share a month's file without losing or mixing lines.

#include "platform/AppendFile.h"

#include <ctime>
#include <string>

class CSkeyraLog {
public:
    // Opens the file of the month of now (local time); the log folder is created when missing.
    CSkeyraLog();
    explicit CSkeyraLog(std::time_t now);
    CSkeyraLog(const CSkeyraLog&) = delete;
    CSkeyraLog& operator=(const CSkeyraLog&) = delete;

    // Appends the text and CR LF; does nothing when the file could not be opened.
    void WriteLine(const std::string& text);

    bool IsOpen() const { return m_file.IsOpen(); }
    const std::string& GetPath() const { return m_path; }

    // Outside text (user names, addresses) made safe for one log field: control characters
    // become \xHH and a backslash is doubled, so no field can forge a line or a column.
    static std::string Escape(const std::string& text);
    // The C library's ctime text of the time without its line end, as the log lines start.
    static std::string TimeText(std::time_t t);

private:
    std::string m_path;
    platform::CAppendFile m_file;
};
