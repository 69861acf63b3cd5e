#pragma once
// CMainDlg: the report dialog, the reporter's only window ("Notifex", fixed size). At construction
// it runs the start-up: command line and event definition, banner and icons, system information,
// preview archive; then it either restarts the failing program and closes itself (IDCANCEL), or
// starts the update check and waits for the user. "Send Report" (enabled once the check answered)
// runs the progress dialog and ends with IDOK when the report was sent; "Cancel", Escape and closing
// end with IDCANCEL. When the dialog goes, every report file is deleted, and the preview archive
// unless a restart was asked for.
//
// Controls carry their ids as object names: 1006 banner, 1005 icon, 1014 update line, 1010
// progress, 1015 "Click for Details", 1009 contact label, 1000 to 1002 first name, last name, e-mail,
// 1003 comments, 1004 "View Report", 1 "Send Report", 2 "Cancel".
//
// Waits: the destructor stops the update check and waits for its end (see CheckThread.h: a step, or
// a box asked for just before the stop, which the GUI thread cannot take up while it waits here).

#include "platform/MessageBox.h"
#include "platform/MessageWindow.h"
#include "reporter/CheckThread.h"
#include "reporter/MakerSite.h"
#include "reporter/ReportState.h"

#include <QDialog>

class CStaticEx;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

class CMainDlg : public QDialog {
    Q_OBJECT
public:
    explicit CMainDlg(const std::string& commandLine, QWidget* parent = nullptr);
    ~CMainDlg() override;

    HWND Window() const { return m_window.Id(); }
    CReportState& State() { return m_state; }
    const MakerSite& Site() const { return m_site; }
    // Whether the update check was started (no restart happened).
    bool CheckStarted() const { return m_checkStarted; }

    void reject() override { done(IDCANCEL); }

    // Opens a download address in the user's browser: only an https address with a host.
    static bool OpenDownloadUrl(const std::string& url);

private:
    void InitReport();
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    void OnUpdateCheckResult(int code, const std::string* reply);
    void OnUpdateDetails();
    void OnSendReport();
    void OnViewReport();
    // Takes the contact fields and comments, trimmed, and puts the trimmed texts back.
    void TakeControlValues();
    QIcon ModuleIcon() const;

    CReportState m_state;
    MakerSite m_site;
    std::string m_firstName;
    std::string m_lastName;
    std::string m_email;
    std::string m_comments;
    std::string m_updateReply;
    bool m_checkStarted = false;

    CStaticEx* m_banner = nullptr;
    CStaticEx* m_icon = nullptr;
    QLabel* m_updateLabel = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_details = nullptr;
    QLineEdit* m_firstNameEdit = nullptr;
    QLineEdit* m_lastNameEdit = nullptr;
    QLineEdit* m_emailEdit = nullptr;
    QPlainTextEdit* m_commentsEdit = nullptr;
    QPushButton* m_send = nullptr;

    platform::CMessageWindow m_window;
    CCheckThread m_checkThread;
};
