#pragma once
// Lets the user choose a folder (Qt's folder dialog).

#include "platform/WinTypes.h"

class QWidget;

class CFolderPicker {
public:
    static constexpr int kPathChars = 260;

    CFolderPicker() = default;

    // flags := (flags without clear) with set; returns the new flags. The flags are kept for
    // callers; the dialog shows folders only either way.
    UINT SetFlags(UINT set, UINT clear);
    UINT GetFlags() const { return m_flags; }
    // The prompt, shown as the dialog's title (at most 259 characters are kept).
    void SetTitle(const char* title);
    // The folder the dialog opens on; empty opens the home folder.
    void SetInitialFolder(const char* folder);

    // 0 cancelled (path untouched), 1 no usable path (path null, or the chosen path does not fit
    // in kPathChars), 2 the path was copied into path.
    int Browse(QWidget* owner, char* path);

private:
    UINT m_flags = 0;
    char m_title[kPathChars] = {};
    char m_initialFolder[kPathChars] = {};
};
