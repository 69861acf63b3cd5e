/*
 * Implements the tray window. The constructor builds the list, the menu, the tray icon and the
 * balloon, then attaches a message window, puts its id into the download thread's settings and
 * starts that thread. Each check reply adds one InstallerJob and one HTML offer at the same index,
 * and balloon links bring that index back as "download_<n>" or "install_<n>". WindowProc turns the
 * download messages into balloons or tooltip text. Exit and close requests post WM_CLOSE, and
 * closeEvent tears down once and then emits Closed.
 */
#include "updater/MainDlg.h"

#include "reporter/Tokenizer.h"
#include "reporter/UpdateCheckReply.h"
#include "updater/AboutDlg.h"
#include "updater/Balloon.h"
#include "updater/InstallerFiles.h"
#include "updater/TrayIconPosition.h"
#include "updater/UpdivoBus.h"
#include "updater/UpdivoMessages.h"

#include <QCloseEvent>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QSystemTrayIcon>
#include <QTreeWidget>

#include <sys/stat.h>

namespace updivo {

namespace {

constexpr const char* kTrayTip = "Corvanta Updivo";
constexpr const char* kIcon = ":/qt-project.org/styles/commonstyle/images/refresh-32.png";
constexpr const char* kDownloadIcon = ":/qt-project.org/styles/commonstyle/images/down-32.png";
constexpr const char* kInstallIcon = ":/qt-project.org/styles/commonstyle/images/media-play-32.png";

// Server text goes into the balloon's rich text, so its markup is escaped and each newline becomes
// <br>: "a<b\nc" shows as a&lt;b<br>c.
QString Escaped(const std::string& text) {
    return QString::fromStdString(text).toHtmlEscaped().replace('\n', "<br>");
}

// The job index after the link's prefix: decimal digits only, within the list.
int LinkIndex(const QString& link, const QString& prefix, std::size_t count) {
    // At most nine digits keep toInt within int range, since 999999999 fits. With count 3,
    // "download_2" gives 2, while "download_3", "download_" and "download_x1" each give -1.
    QString digits = link.mid(prefix.size());
    if (!link.startsWith(prefix) || digits.isEmpty() || digits.size() > 9)
        return -1;
    for (QChar c : digits)
        if (c < '0' || c > '9')
            return -1;
    int index = digits.toInt();
    return index < static_cast<int>(count) ? index : -1;
}

} // namespace

// The message window is attached before its id goes into the download settings, and SetSettings
// runs before Start.
CMainDlg::CMainDlg(const QDBusConnection& trayBus, const UpdivoSettings& settings, QWidget* parent)
    : QMainWindow(parent), m_bus(trayBus), m_settings(settings) {
    setWindowTitle("Updivo");
    setWindowIcon(QIcon(kIcon));
    menuBar()->addMenu("&File");
    QMenu* help = menuBar()->addMenu("&Help");
    connect(help->addAction("&About"), &QAction::triggered, this, [this] { CAboutDlg(this).exec(); });

    m_list = new QTreeWidget(this);
    m_list->setObjectName("1001");
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    const QStringList titles = {"Product Name", "Current Version", "Update Version", "Update Status"};
    m_list->setHeaderLabels(titles);
    for (int i = 0; i < titles.size(); ++i)
        m_list->setColumnWidth(i, m_list->header()->fontMetrics().horizontalAdvance(titles[i]) + 15);
    setCentralWidget(m_list);

    m_trayMenu = new QMenu(this);
    connect(m_trayMenu->addAction("&About"), &QAction::triggered, this, [this] { CAboutDlg(this).exec(); });
    m_trayMenu->addSeparator();
    connect(m_trayMenu->addAction("Maximize"), &QAction::triggered, this, &CMainDlg::OnRestore);
    connect(m_trayMenu->addAction("Minimize"), &QAction::triggered, this, &CMainDlg::OnMinimizeToTray);
    m_trayMenu->addSeparator();
    connect(m_trayMenu->addAction("Check for &Updates"), &QAction::triggered, this,
            &CMainDlg::OnCheckForUpdates);
    m_trayMenu->addSeparator();
    connect(m_trayMenu->addAction("E&xit"), &QAction::triggered, this, &CMainDlg::OnExit);
    // The window starts hidden, so the default command is Maximize; a tray double click runs it.
    // OnRestore and OnMinimizeToTray swap it.
    m_trayMenu->setDefaultAction(Command("Maximize"));

    m_trayIcon = new QSystemTrayIcon(QIcon(kIcon), this);
    m_trayIcon->setToolTip(kTrayTip);
    m_trayIcon->setContextMenu(m_trayMenu);
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick)
            if (QAction* command = DefaultCommand())
                command->trigger();
    });
    m_trayIcon->show();

    m_balloon = new CBalloon(this);
    connect(m_balloon, &CBalloon::LinkClicked, this, &CMainDlg::OnTooltipLink);

    m_window.Attach(this, [this](UINT message, WPARAM wParam, LPARAM lParam) {
        return WindowProc(message, wParam, lParam);
    });
    CDownloadThread::Settings download;
    download.signingKey = m_settings.signingKey;
    download.connectTimeoutMs = m_settings.site.connectTimeoutMs;
    download.stallTimeoutMs = m_settings.site.uploadStallMs;
    download.window = m_window.Id();
    m_download.SetSettings(download);
    m_download.Start();
    m_savedGeometry = geometry();
}

CMainDlg::~CMainDlg() {
    TearDown();
}

// The text must match exactly, mnemonic ampersand included; the result is nullptr when no action
// has it.
QAction* CMainDlg::Command(const QString& text) const {
    for (QAction* action : m_trayMenu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

QAction* CMainDlg::DefaultCommand() const {
    return m_trayMenu->defaultAction();
}

// Every message returns 0. The ready message carries the job index in lParam and progress carries
// the percent in wParam. The offer message's index is checked against m_offers before that stored
// HTML is shown, and WM_CLOSE calls close(), which reaches closeEvent.
LRESULT CMainDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INSTALLER_READY:
        OnReadyToInstall(static_cast<int>(lParam));
        return 0;
    case WM_DOWNLOAD_PROGRESS:
        OnDownloadProgress(static_cast<int>(wParam));
        return 0;
    case WM_OFFER_DOWNLOAD: {
        int index = static_cast<int>(lParam);
        if (index >= 0 && index < static_cast<int>(m_offers.size()))
            ShowBalloon(m_offers[static_cast<std::size_t>(index)]);
        return 0;
    }
    case WM_CLOSE:
        close();
        return 0;
    default:
        return 0;
    }
}

// Reads the reply line by line: the product, the number of updates, then for each update its
// version, URL, description length and enough description lines to reach that length, each line
// counted with its newline. Length 10 over the lines "abc" and "defgh" takes "abc\n" (4), then
// "defgh\n" (10), and stops. Only the first update gets a job, a row and a download link.
void CMainDlg::OnUpdateReply(const std::string& text) {
    CTokenizer lines(text, "\n");
    std::string line;
    lines.Next(line);
    const std::string product = TrimReplyField(line);
    lines.Next(line);
    const long long count = ReplyNumber(line);
    if (count == 0)
        return;

    QString html = "<h3>" + Escaped(product) + " - update is available</h3><br><br><hr>";
    int jobIndex = -1;
    bool present = false;
    for (long long i = 0; i < count; ++i) {
        lines.Next(line);
        const std::string version = TrimReplyField(line);
        lines.Next(line);
        const std::string url = TrimReplyField(line);
        if (i == 0) {
            InstallerJob job{url, InstallerPath(product, version), product, version};
            struct stat st {};
            // lstat does not follow a link, so any entry of that name counts as present; whether
            // it is an installer is decided by the download thread's verification.
            present = !job.path.empty() && lstat(job.path.c_str(), &st) == 0;
            // m_jobs and m_offers grow together so one index names both; the empty offer is filled
            // once the HTML is complete.
            m_jobs.push_back(job);
            m_offers.emplace_back();
            jobIndex = static_cast<int>(m_jobs.size()) - 1;
            // The row fills Product Name and Update Version, leaves Current Version and Update
            // Status empty, and each tooltip repeats its cell.
            auto* row = new QTreeWidgetItem(m_list);
            row->setText(0, QString::fromStdString(product));
            row->setText(2, QString::fromStdString(version));
            row->setCheckState(0, Qt::Unchecked);
            for (int column = 0; column < m_list->columnCount(); ++column)
                row->setToolTip(column, row->text(column));
        }
        lines.Next(line);
        const long long length = ReplyNumber(line);
        // A zero length ends the reply: later updates are skipped and the offer keeps what was
        // built so far.
        if (length == 0)
            break;
        std::string description;
        while (static_cast<long long>(description.size()) < length && lines.Next(line))
            description.append(line).append("\n");
        if (i == 0)
            html += QString("<table><tr><td><a href=\"download_%1\"><img src=\"%2\" width=32 "
                            "height=32></a></td><td><b>")
                        .arg(jobIndex)
                        .arg(kDownloadIcon);
        html += Escaped(version);
        html += i == 0 ? " - Click the icon to download</b><br>" : "<br>";
        html += "<font size=3pt> </font><br>" + Escaped(description);
        html += i == 0 ? "</tr></table><hr><br>" : "<br>";
    }
    m_offers[static_cast<std::size_t>(jobIndex)] = html;
    // When the file is present, the offer is stored but not shown; WM_OFFER_DOWNLOAD shows it
    // later by the same index.
    if (present) {
        // Ready only when it verifies; the download thread answers either way.
        m_download.Queue(jobIndex, m_jobs[static_cast<std::size_t>(jobIndex)], true);
        return;
    }
    ShowBalloon(html);
}

void CMainDlg::OnTooltipLink(const QString& link) {
    // A download link does nothing when its job has no path. An install link goes to the download
    // thread by index, and any other link is ignored.
    if (int index = LinkIndex(link, "download_", m_jobs.size()); index >= 0) {
        if (!m_jobs[static_cast<std::size_t>(index)].path.empty())
            m_download.Queue(index, m_jobs[static_cast<std::size_t>(index)]);
    } else if (int index = LinkIndex(link, "install_", m_jobs.size()); index >= 0) {
        m_download.Install(index);
    }
}

void CMainDlg::OnReadyToInstall(int index) {
    if (index < 0 || index >= static_cast<int>(m_jobs.size()))
        return;
    m_trayIcon->setToolTip(kTrayTip);
    const InstallerJob& job = m_jobs[static_cast<std::size_t>(index)];
    ShowBalloon(
        QString("<h3>%1 - Update is ready to be installed</h3><br><br><hr><br><table><tr><td  "
                "valign=middle><a href=\"install_%2\"><img src=\"%3\" width=32 height=32>%4</a></td></tr>"
                "</table>")
            .arg(Escaped(job.product))
            .arg(index)
            .arg(kInstallIcon)
            .arg(Escaped(job.path)));
}

void CMainDlg::OnDownloadProgress(int percent) {
    // %% gives a literal percent sign, so 42 shows as "Downloading Updates: 42% Complete".
    m_trayIcon->setToolTip(QString::asprintf("Downloading Updates: %d%% Complete", percent));
}

void CMainDlg::ShowBalloon(const QString& html) {
    m_balloon->ShowAt(html, CTrayIconPosition(m_trayIcon).Find());
}

void CMainDlg::OnMinimizeToTray() {
    // Geometry is saved only while the window is visible, so hiding an already hidden window keeps
    // the last shown geometry for OnRestore.
    if (isVisible())
        m_savedGeometry = geometry();
    hide();
    m_trayMenu->setDefaultAction(Command("Maximize"));
}

void CMainDlg::OnRestore() {
    setGeometry(m_savedGeometry);
    // The minimized flag is cleared first so that show() does not bring the window back minimized.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    activateWindow();
    raise();
    m_trayMenu->setDefaultAction(Command("Minimize"));
}

void CMainDlg::OnCheckForUpdates() {
    // Only a server that runs: no activation, and this call makes no client.
    QDBusMessage call = QDBusMessage::createMethodCall(kServiceName, kObjectPath, kInterface, "CheckAll");
    call.setAutoStartService(false);
    // The pending call is not kept, so nothing on the GUI thread waits for its reply.
    m_bus.asyncCall(call, kBusTimeoutMs);
}

void CMainDlg::OnExit() {
    // Exit and the server's close request both post WM_CLOSE, so close() runs later from
    // WindowProc rather than inside the menu or bus handler.
    platform::PostMessage(m_window.Id(), WM_CLOSE, 0, 0);
}

void CMainDlg::OnCloseRequest() {
    platform::PostMessage(m_window.Id(), WM_CLOSE, 0, 0);
}

void CMainDlg::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized))
        QMetaObject::invokeMethod(this, &CMainDlg::OnMinimizeToTray, Qt::QueuedConnection);
}

void CMainDlg::closeEvent(QCloseEvent* event) {
    TearDown();
    event->accept();
    emit Closed();
}

void CMainDlg::TearDown() {
    if (m_tornDown)
        return;
    m_tornDown = true;
    DWORD code = 0;
    // Stop is given kStopCount; when it reports failure the thread is killed. The exit code it
    // fills is not used.
    if (!m_download.Stop(code, kStopCount))
        m_download.Kill();
    m_balloon->hide();
    m_trayIcon->hide();
}

} // namespace updivo
