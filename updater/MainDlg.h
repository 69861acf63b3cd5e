#pragma once
// CMainDlg: the update checker's tray window ("Updivo"): the list of products with updates (object
// name 1001; columns "Product Name", "Current Version", "Update Version", "Update Status"), the tray
// icon with its menu ("&About", "Maximize", "Minimize", "Check for &Updates", "E&xit"; the default
// item, "Maximize" while hidden and "Minimize" while shown, runs on a double click) and the balloon.
// It starts hidden in the tray (with no tray on the desktop it simply stays hidden).
//
// A check reply (ITrayWindow::OnUpdateReply) with at least one update adds a row and an installer
// job for its first update and offers its download in the balloon; when that installer is there
// already it is verified instead, and offered for installation when it verifies. Server texts are
// escaped; the balloon's only links are the window's own "download_<n>" and "install_<n>". A
// download runs on the download thread; while it runs the tray's tooltip shows its progress.
// "Check for Updates" asks a running server to check now (a call that does not start one and does
// not make this window its client). Exit, the server's Close and closing the window end the window;
// Closed then tells the program.
//
// Waits: the tear-down stops the download thread, at most 5000 x 100 ms (it honours a stop within a
// step, 100 ms), after which it is abandoned. Nothing else waits on the GUI thread.

#include "platform/MessageWindow.h"
#include "updater/DownloadThread.h"
#include "updater/InstallerJob.h"
#include "updater/TrayEndpoint.h"
#include "updater/UpdivoSettings.h"

#include <QDBusConnection>
#include <QMainWindow>
#include <QRect>

#include <string>
#include <vector>

class QAction;
class QMenu;
class QSystemTrayIcon;
class QTreeWidget;

namespace updivo {

class CBalloon;

class CMainDlg : public QMainWindow, public ITrayWindow {
    Q_OBJECT
public:
    static constexpr int kStopCount = 5000;

    CMainDlg(const QDBusConnection& trayBus, const UpdivoSettings& settings, QWidget* parent = nullptr);
    ~CMainDlg() override;

    void OnUpdateReply(const std::string& text) override;
    void OnCloseRequest() override;
    // A balloon link by its target.
    void OnTooltipLink(const QString& link);

    HWND Window() const { return m_window.Id(); }
    QTreeWidget* List() const { return m_list; }
    CBalloon* Balloon() const { return m_balloon; }
    QSystemTrayIcon* TrayIcon() const { return m_trayIcon; }
    const std::vector<InstallerJob>& Jobs() const { return m_jobs; }
    // The menu's commands by their texts, and the current default one.
    QAction* Command(const QString& text) const;
    QAction* DefaultCommand() const;

    void OnMinimizeToTray();
    void OnRestore();
    void OnCheckForUpdates();
    void OnExit();

signals:
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    void OnReadyToInstall(int index);
    void OnDownloadProgress(int percent);
    void ShowBalloon(const QString& html);
    void TearDown();

    QDBusConnection m_bus;
    UpdivoSettings m_settings;
    QTreeWidget* m_list = nullptr;
    QSystemTrayIcon* m_trayIcon = nullptr;
    QMenu* m_trayMenu = nullptr;
    CBalloon* m_balloon = nullptr;
    std::vector<InstallerJob> m_jobs;
    std::vector<QString> m_offers; // each job's download offer
    QRect m_savedGeometry;
    bool m_tornDown = false;
    platform::CMessageWindow m_window;
    CDownloadThread m_download;
};

} // namespace updivo
