#pragma once
// Unattended runs: with CORVANTA_MESSAGEBOX_LOG set, every message box of the program is answered
// with its first button and, when this object goes (at the program's end), appended to that file as
// one line each: caption, a tab, the text, a tab, the type. Scripts and end-to-end tests read it.
// Without the variable the object does nothing and boxes are shown as usual.

#include "platform/MessageBox.h"

#include <memory>
#include <string>

namespace platform {

class CMessageBoxLog {
public:
    CMessageBoxLog();
    ~CMessageBoxLog();
    CMessageBoxLog(const CMessageBoxLog&) = delete;
    CMessageBoxLog& operator=(const CMessageBoxLog&) = delete;

    bool IsActive() const { return m_recorder != nullptr; }

private:
    std::string m_path;
    std::unique_ptr<CMessageBoxRecorder> m_recorder;
};

} // namespace platform
