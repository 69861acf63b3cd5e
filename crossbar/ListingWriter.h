#pragma once
// The device listing on the tool's standard output: every line written whole and at once, so a
// reader sees each line as soon as it is made. A reader that went away (a closed pipe; SIGPIPE is
// ignored by the tool) makes a write fail, and every later one is skipped.

#include <string_view>

namespace crossbar {

class CListingWriter {
public:
    explicit CListingWriter(int fd) : m_fd(fd) {}

    // The line and its newline; false when they could not be written whole.
    bool WriteLine(std::string_view line);
    bool Failed() const { return m_failed; }

private:
    int m_fd;
    bool m_failed = false;
};

} // namespace crossbar
