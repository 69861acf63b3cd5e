#pragma once
// CDialogThread: what starts a window of its own kind (help, FTP error) beside the main window. Qt
// has one GUI thread, so the window runs there as a modeless window: Start runs the procedure at
// once, and the procedure creates and shows the window and returns; the main window, its timers and
// its servers go on while the window is open. The object is kept for the life of the launcher and
// started again for every new window.

#include "platform/WinTypes.h"

#include <functional>
#include <string>

class CDialogThread {
public:
    using Procedure = std::function<void(CDialogThread&)>;

    CDialogThread(const std::string& text, int value, HWND owner, int flag)
        : m_text(text), m_value(value), m_owner(owner), m_flag(flag) {}
    virtual ~CDialogThread() = default;

    // Runs the procedure (on the GUI thread, which calls this); the priority is not used. TRUE.
    BOOL Start(const Procedure& procedure, int priority = 0) {
        (void)priority;
        procedure(*this);
        return TRUE;
    }
    void SetText(const std::string& text) { m_text = text; }
    const std::string& GetText() const { return m_text; }
    int GetValue() const { return m_value; }
    HWND GetOwner() const { return m_owner; }
    int GetFlag() const { return m_flag; }

private:
    std::string m_text;
    int m_value;
    HWND m_owner;
    int m_flag;
};
