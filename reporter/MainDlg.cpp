/*
 * Builds the report dialog's fixed layout, fills it from CReportState, and drives it through the
 * update check and the two report sub-dialogs. The constructor attaches m_window and then runs
 * InitReport. InitReport either posts a close after a successful restart, or hands the window's id
 * to CCheckThread and starts it. The thread's answer comes back as WM_UPDATE_CHECK_RESULT through
 * WindowProc to OnUpdateCheckResult, which enables Send. OnSendReport and OnViewReport first pull
 * the edit texts in through TakeControlValues, then run CUploadProgressDlg or CViewReportDlg on
 * the files and items shared in m_state. The destructor detaches the window before it stops the
 * thread and deletes the report files.
 */
#include "reporter/MainDlg.h"

#include "common/FileVersionInfo.h"
#include "common/Helpers.h"
#include "platform/MessageBox.h"
#include "reporter/ReportMessages.h"
#include "reporter/ReportTexts.h"
#include "reporter/StaticEx.h"
#include "reporter/UpdateCheckReply.h"
#include "reporter/UploadProgressDlg.h"
#include "reporter/ViewReportDlg.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileIconProvider>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QUrl>

namespace {

// The dialog's fixed layout, in pixels.
constexpr int kWidth = 460;
constexpr int kHeight = 420;
constexpr int kMargin = 10;
const QRect kBannerRect(0, 0, 400, 64);
const QRect kIconRect(400, 0, 60, 64);
const QRect kDetailsRect(340, 72, 110, 24);
constexpr int kUpdateLabelTop = 74;
constexpr int kUpdateLabelHeight = 20;
// The progress bar spans the width inside both margins: 460 - 2 * 10 = 440 pixels, starting at x
// 10.
const QRect kProgressRect(kMargin, 100, kWidth - 2 * kMargin, 14);

} // namespace

CMainDlg::CMainDlg(const std::string& commandLine, QWidget* parent) : QDialog(parent) {
    setObjectName("129");
    setWindowTitle("Notifex");
    setFixedSize(kWidth, kHeight);
    // Only stored here; InitReport parses it, so this must come before the InitReport call at the
    // end.
    m_state.SetCommandLine(commandLine);
    // Read once and shared: the check thread and the upload progress dialog both get this same
    // site.
    m_site = MakerSite::Read();

    m_banner = new CStaticEx(this);
    m_banner->setObjectName("1006");
    m_banner->setGeometry(kBannerRect);
    m_icon = new CStaticEx(this);
    m_icon->setObjectName("1005");
    m_icon->setGeometry(kIconRect);

    m_updateLabel = new QLabel("Checking for Updates", this);
    m_updateLabel->setObjectName("1014");
    // The width ends 5 pixels short of the details button: 340 - 5 - 10 = 325 pixels, from x 10 to
    // x 334.
    m_updateLabel->setGeometry(kMargin, kUpdateLabelTop, kDetailsRect.left() - 5 - kMargin,
                               kUpdateLabelHeight);
    m_details = new QPushButton("Click for Details", this);
    m_details->setObjectName("1015");
    m_details->setGeometry(kDetailsRect);
    m_details->setAutoDefault(false);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName("1010");
    m_progress->setGeometry(kProgressRect);
    m_progress->setTextVisible(false);

    auto* contact = new QLabel("Please let us know how to get back to you regarding this report", this);
    contact->setObjectName("1009");
    contact->setGeometry(kMargin, 124, kWidth - 2 * kMargin, 20);
    const char* labels[] = {"First Name:", "Last Name:", "E-mail:"};
    QLineEdit** edits[] = {&m_firstNameEdit, &m_lastNameEdit, &m_emailEdit};
    // The pointers to the member pointers let one loop create all three edits. Rows sit at y 150,
    // 178 and 206, and the edits take the object names 1000 to 1002.
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(labels[i], this);
        label->setGeometry(kMargin, 150 + i * 28, 90, 24);
        *edits[i] = new QLineEdit(this);
        (*edits[i])->setObjectName(QString::number(1000 + i));
        (*edits[i])->setGeometry(kMargin + 95, 150 + i * 28, kWidth - 2 * kMargin - 95, 24);
    }
    auto* describe =
        new QLabel("Please brielfy describe the problem and you actions prior to the problem", this);
    describe->setGeometry(kMargin, 236, kWidth - 2 * kMargin, 20);
    m_commentsEdit = new QPlainTextEdit(this);
    m_commentsEdit->setObjectName("1003");
    m_commentsEdit->setGeometry(kMargin, 258, kWidth - 2 * kMargin, 110);

    auto* view = new QPushButton("View Report", this);
    view->setObjectName("1004");
    view->setGeometry(kMargin, 380, 110, 28);
    view->setAutoDefault(false);
    m_send = new QPushButton("Send Report", this);
    m_send->setObjectName("1");
    m_send->setGeometry(kWidth - kMargin - 230, 380, 110, 28);
    // Send is the default button, so Enter sends; the other buttons turn auto-default off so that
    // focus never moves the default to them.
    m_send->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("2");
    cancel->setGeometry(kWidth - kMargin - 110, 380, 110, 28);
    cancel->setAutoDefault(false);
    connect(view, &QPushButton::clicked, this, [this] { OnViewReport(); });
    connect(m_send, &QPushButton::clicked, this, [this] { OnSendReport(); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(IDCANCEL); });
    connect(m_details, &QPushButton::clicked, this, [this] { OnUpdateDetails(); });

    // Attached before InitReport, which needs m_window.Id() both for the posted close and for the
    // check thread's job.
    m_window.Attach(this, [this](UINT message, WPARAM wParam, LPARAM lParam) {
        return WindowProc(message, wParam, lParam);
    });
    InitReport();
}

CMainDlg::~CMainDlg() {
    // A check that is still running finds no window any more (its send answers 0); then it ends.
    m_window.Detach();
    m_checkThread.StopAndWaitForEnd();
    m_state.DeleteReportFiles();
}

QIcon CMainDlg::ModuleIcon() const {
    // Linux programs carry no icons: the suite's own programs (known by their version record) get
    // the reporter's icon, any other program the generic one of an executable file.
    CFileVersionInfo info;
    // An empty module path skips reading version information and gives the generic icon.
    if (!m_state.m_modulePath.empty() && info.Create(m_state.m_modulePath) &&
        info.GetCompanyName() == "Corvanta")
        return windowIcon();
    return QFileIconProvider().icon(QFileIconProvider::File);
}

void CMainDlg::InitReport() {
    m_state.ParseCommandLine();
    m_state.ReadEventDefinition();

    // Set before ModuleIcon runs, because ModuleIcon returns windowIcon() for the suite's own
    // programs, and that is this warning icon.
    QIcon own = style()->standardIcon(QStyle::SP_MessageBoxWarning);
    setWindowIcon(own);
    m_firstNameEdit->setText(QString::fromStdString(m_firstName));
    m_lastNameEdit->setText(QString::fromStdString(m_lastName));
    m_emailEdit->setText(QString::fromStdString(m_email));
    m_commentsEdit->setPlainText(QString::fromStdString(m_comments));

    m_state.ReadModuleVersion();
    m_banner->SetBkColor(Qt::white);
    m_banner->SetTextOffset(22, 8);
    m_banner->SetText(QString::fromStdString(m_state.m_banner));
    m_icon->SetBkColor(Qt::white);
    m_icon->SetIcon(ModuleIcon());

    m_state.CollectSystemInformation();

    // Posted rather than closed at once: construction has not returned yet, so the close arrives
    // later through WindowProc's WM_CLOSE branch, which ends with IDCANCEL.
    if (m_state.m_restart && m_state.StartRestart()) {
        platform::PostMessage(m_window.Id(), WM_CLOSE, 0, 0);
        return;
    }
    // m_checkStarted stays false here, and Send stays enabled because it is disabled only further
    // down.
    if (m_state.m_restart)
        return; // a failed restart leaves the dialog open without a check
    // Details stays hidden and Send disabled until OnUpdateCheckResult handles the thread's
    // answer.
    m_details->hide();
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_send->setEnabled(false);
    // The window id tells the thread where to post WM_UPDATE_CHECK_RESULT.
    m_checkThread.SetJob(m_window.Id(), m_state.m_modulePath, m_site);
    m_checkThread.Start();
    m_checkStarted = true;
}

LRESULT CMainDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // wParam carries the result code and lParam a pointer to the reply text, which may be null.
    // Every message returns 0.
    if (message == WM_UPDATE_CHECK_RESULT)
        OnUpdateCheckResult(static_cast<int>(wParam), reinterpret_cast<const std::string*>(lParam));
    else if (message == WM_CLOSE)
        done(IDCANCEL);
    return 0;
}

void CMainDlg::OnUpdateCheckResult(int code, const std::string* reply) {
    m_progress->hide();
    m_send->setEnabled(true);
    // The label's right edge follows the button. While Details is shown, it ends 5 pixels before
    // it (340 - 5 - 1 = 334, since QRect's right is inclusive); while Details stays hidden, it
    // stretches to the button's right edge, 449.
    QRect label = m_updateLabel->geometry();
    switch (code) {
    case kUpdateAvailable:
        m_details->show();
        m_details->setEnabled(true);
        label.setRight(m_details->geometry().left() - 5 - 1);
        m_updateLabel->setText("Update available! Please check before submitting report.");
        // Copied only for an available update; OnUpdateDetails parses this text later.
        m_updateReply = reply ? *reply : std::string();
        break;
    case kNoNewUpdates:
        m_details->show();
        m_details->setEnabled(false);
        label.setRight(m_details->geometry().left() - 5 - 1);
        m_updateLabel->setText("No new updates");
        break;
    default:
        label.setRight(m_details->geometry().right());
        m_updateLabel->setText("Unable to check for updates");
        break;
    }
    m_updateLabel->setGeometry(label);
}

bool CMainDlg::OpenDownloadUrl(const std::string& url) {
    // StrictMode rejects malformed text; only a valid https address with a non-empty host reaches
    // the browser, and anything else returns false.
    QUrl address(QString::fromStdString(url), QUrl::StrictMode);
    if (!address.isValid() || address.scheme() != "https" || address.host().isEmpty())
        return false;
    return QDesktopServices::openUrl(address);
}

void CMainDlg::OnUpdateDetails() {
    UpdateCheckReply reply = UpdateCheckReply::Read(m_updateReply);
    // A reply with no entries shows no box at all.
    if (reply.count == 0)
        return;
    std::string url;
    // UpdateDetailsText also fills url; an empty url means that even Yes opens nothing.
    std::string text = UpdateDetailsText(reply, url);
    int answer =
        platform::MessageBox(m_window.Id(), text, "Download Software Update?", MB_YESNO | MB_ICONINFORMATION);
    if (answer == IDYES && !url.empty())
        OpenDownloadUrl(url);
}

void CMainDlg::TakeControlValues() {
    // Only spaces are trimmed; the comments are taken untrimmed. Writing the trimmed texts back
    // shows the user exactly what will be sent.
    m_firstName = TrimBlanks(m_firstNameEdit->text().toStdString(), " ");
    m_lastName = TrimBlanks(m_lastNameEdit->text().toStdString(), " ");
    m_email = TrimBlanks(m_emailEdit->text().toStdString(), " ");
    m_comments = m_commentsEdit->toPlainText().toStdString();
    m_firstNameEdit->setText(QString::fromStdString(m_firstName));
    m_lastNameEdit->setText(QString::fromStdString(m_lastName));
    m_emailEdit->setText(QString::fromStdString(m_email));
}

void CMainDlg::OnSendReport() {
    TakeControlValues();
    // The question is asked only when a field is empty; any answer but Yes returns to the dialog
    // without sending.
    if ((m_firstName.empty() || m_lastName.empty() || m_email.empty()) &&
        platform::MessageBox(m_window.Id(), kMissingInformationText, "Missing Information",
                             MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
        return;
    // Send stores all three fields even when they are empty, which overwrites any earlier value in
    // the items.
    m_state.m_items.Set("First Name", m_firstName);
    m_state.m_items.Set("Last Name", m_lastName);
    m_state.m_items.Set("E-mail", m_email);
    // The event type goes into the items as decimal text.
    m_state.m_items.Set("Event Type", std::to_string(m_state.m_eventType));
    m_state.m_items.Set("Comments", m_comments);
    CUploadProgressDlg progress(m_state.m_files, m_state.m_items, m_state.m_sendSystemInfo, m_site, this);
    // When the progress dialog ends with IDCANCEL, the report dialog closes with IDOK; any other
    // result leaves it open.
    if (progress.exec() == IDCANCEL)
        done(IDOK);
}

void CMainDlg::OnViewReport() {
    TakeControlValues();
    // Unlike Send, View stores only non-empty fields, so an emptied field keeps its earlier value
    // in the items.
    if (!m_firstName.empty())
        m_state.m_items.Set("First Name", m_firstName);
    if (!m_lastName.empty())
        m_state.m_items.Set("Last Name", m_lastName);
    if (!m_email.empty())
        m_state.m_items.Set("E-mail", m_email);
    CViewReportDlg review(m_state.m_files, m_state.m_items, m_state.m_sendSystemInfo,
                          m_state.m_previewArchive, this);
    // Only on Accepted are the chosen files and the system-information choice taken over;
    // rejecting keeps the earlier ones.
    if (review.exec() == QDialog::Accepted) {
        m_state.m_files = review.GetFiles();
        m_state.m_sendSystemInfo = review.GetSendSystemInfo();
    }
}
