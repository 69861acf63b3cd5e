#pragma once
// Message boxes (MessageBox, AfxMessageBox): shown on the GUI thread, whichever thread asks. A
// worker thread's box is queued to the GUI thread and the worker waits for the answer. While a
// CMessageBoxRecorder lives, boxes are recorded and answered instead of shown, so that tests can
// look at what a program would have said.
//
// The boxes are dialogs only in programs that link corvanta_platform_ui (which needs Qt Widgets);
// elsewhere a box is written to standard error and answered with its first button. A text that Qt
// takes for rich text (one that opens with a tag, such as "<h3>") is shown as HTML; writers put
// outside text into such a box escaped.

#include "platform/WinTypes.h"

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

// Buttons (low four bits of the type).
inline constexpr UINT MB_OK = 0x00000000;
inline constexpr UINT MB_OKCANCEL = 0x00000001;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
inline constexpr UINT MB_YESNOCANCEL = 0x00000003;
inline constexpr UINT MB_YESNO = 0x00000004;
inline constexpr UINT MB_RETRYCANCEL = 0x00000005;
// Icons.
inline constexpr UINT MB_ICONHAND = 0x00000010;
inline constexpr UINT MB_ICONERROR = MB_ICONHAND;
inline constexpr UINT MB_ICONSTOP = MB_ICONHAND;
inline constexpr UINT MB_ICONQUESTION = 0x00000020;
inline constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
inline constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr UINT MB_ICONASTERISK = 0x00000040;
inline constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
// The box stays above other windows.
inline constexpr UINT MB_TOPMOST = 0x00040000;

// Answers.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

namespace platform {

// Shows the box (owned by the window `owner` of this process when it is a widget; 0 for none) and
// returns the button chosen. The caption defaults to the application's name. Without a GUI
// application the box cannot be shown: it is written to standard error and the first button is
// the answer.
//
// Waits: on the GUI thread, until the user answers (a nested event loop runs meanwhile; it also ends
// when the application quits). On another thread, at most kWorkerBoxPickupMs for the GUI thread to
// take the box up; a box not taken up by then is withdrawn, written to standard error, and answered
// 0 (failure, as MessageBox answers when it cannot show a box). Once shown it waits for the answer
// as on the GUI thread.
int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type);

inline constexpr unsigned kWorkerBoxPickupMs = 10000;

struct MessageBoxRecord {
    HWND owner = 0;
    std::string text;
    std::string caption;
    UINT type = 0; // buttons | icon
};

class CMessageBoxRecorder {
public:
    // Records every box from now on (one recorder at a time).
    CMessageBoxRecorder();
    ~CMessageBoxRecorder();
    CMessageBoxRecorder(const CMessageBoxRecorder&) = delete;
    CMessageBoxRecorder& operator=(const CMessageBoxRecorder&) = delete;

    // The answer the following boxes get; 0 (the default) answers with each box's first button.
    void SetAnswer(int answer);
    std::vector<MessageBoxRecord> Records() const;
    // The recorded boxes' texts, in order.
    std::vector<std::string> Texts() const;
    // Waits until n boxes were recorded, running the calling thread's events meanwhile (the GUI
    // thread records the boxes of workers); false when the time ran out first. Waits at most
    // timeoutMs.
    bool WaitForCount(std::size_t n, DWORD timeoutMs = 10000) const;

    // The recorder's side of MessageBox.
    int Record(const MessageBoxRecord& record);

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<MessageBoxRecord> m_records;
    int m_answer = 0;
};

namespace Internal {
// Shows one box on the GUI thread and returns the answer. corvanta_platform_ui installs the dialog;
// without one, boxes go to standard error.
using MessageBoxPresenter = int (*)(const MessageBoxRecord& box);
void SetMessageBoxPresenter(MessageBoxPresenter presenter);
int FirstButton(UINT type);
} // namespace Internal

} // namespace platform
