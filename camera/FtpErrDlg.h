#pragma once
// CFtpErrDlg: the report of an FTP publishing error. OK posts (message, 1024, check box state) to
// the owner window, which then shows further errors only when the box stayed checked.

#include "platform/WinTypes.h"

#include <QDialog>

#include <string>

class QCheckBox;

class CFtpErrDlg : public QDialog {
    Q_OBJECT
public:
    CFtpErrDlg(const std::string& text, UINT message, HWND owner, QWidget* parent = nullptr);
    int DoModal() { return exec(); }
    BOOL ShowNextTime() const;

private:
    void OnOK();

    UINT m_message;
    HWND m_owner;
    QCheckBox* m_check = nullptr;
};
