#pragma once
// The panel's only top-level window: the grid of camera cells (through the layout), the bottom
// panel and the clock strip. It owns the AutoScan timer, full-screen mode, scrolling of the cells,
// the settings sheet, the voice-call switch and the ordered shutdown. Cells, the bottom panel and
// the pages reach it with WM_APP+1..11 and menu commands (PanelMessages.h) through its window id.
//
// The files by concern: MyFullScreenWindow.cpp (messages), ...Create.cpp (creation), ...FullScreen.cpp
// (full screen, moves and sizes), ...Scan.cpp (AutoScan and scrolling), ...Menus.cpp (commands),
// ...Sheet.cpp (settings sheet), ...Shutdown.cpp (close, stop thread, destruction).

#include "panel/PanelInterfaces.h"
#include "platform/MessageWindow.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <memory>
#include <string>

class CBottomPanel;
class CDestroyGridvueDlg;
class CPropertySheet;
class CSettings;
class CTimePanel;
class QMenu;
class QScrollBar;

class CMyFullScreenWindow : public QWidget {
    Q_OBJECT
public:
    // What the window works with; none of it is the window's (the application object keeps it).
    struct Parts {
        CSettings* settings = nullptr;
        ILayout* layout = nullptr;
        IRightsGate* gate = nullptr;
        ISpaceReclaimer* reclaimer = nullptr;
        IVoiceCallFactory* voiceFactory = nullptr;
        // The folder of the capture-card tool (`inputra`); "" runs none.
        std::string toolFolder;
    };

    explicit CMyFullScreenWindow(const Parts& parts);
    ~CMyFullScreenWindow() override;

    // Creates the window windowed or in full screen, as stored, and runs the creation steps (the
    // capture-card tool first: up to kCardConfigWaitMs). Not shown yet.
    BOOL CreateMyFullScreenWindow(const std::string& title);
    HWND GetSafeHwnd() const { return m_window.Id(); }
    const std::string& Title() const { return m_title; }

    BOOL IsFullScreen() const;
    QRect GetFullScreenRect() const;
    BOOL CheckRights(int group);
    // Shutdown: the bottom panel disabled, AutoScan off, the local cameras stopped (with the
    // progress dialog), then WM_APP+7 to itself. Waits, its event loop running, while the stop
    // thread stops the cells: as long as their stops take (each bounded by the cell).
    BOOL GotoCaribbean();
    bool IsDestroyed() const { return m_destroyed; }

    CBottomPanel* BottomPanel() const { return m_bottomPanel; }
    CTimePanel* TimePanel() const { return m_timePanel; }
    QScrollBar* ScrollBar() const { return m_scrollBar; }
    // Shows or hides the vertical scroll bar along the right edge, over the whole height, as a
    // window's own bar lies. The client area (contentsRect) that the cells, the bottom panel and the
    // clock use leaves it free.
    void PlaceScrollBar(bool shown);
    // The AutoScan period now running, 0 when the timer is off.
    UINT AutoScanPeriod() const { return m_autoScanMs; }

    // The process's voice-call object: null until a voice command makes it.
    IVoiceCall* VoiceCall() const { return m_voiceCall.get(); }
    void SetVoiceCall(std::unique_ptr<IVoiceCall> voiceCall) { m_voiceCall = std::move(voiceCall); }

    // The popup menus 266 ("NxN Layout") and 267 ("1 + N + N-1 Layout"); their actions carry the
    // command ids.
    static std::unique_ptr<QMenu> BuildLayoutMenu(int menu);

signals:
    // The window is gone (the application's message loop ends).
    void windowDestroyed();
    // Shutdown shows the progress dialog / the settings sheet is about to run.
    void progressDialogShown(CDestroyGridvueDlg* dialog);
    void settingsSheetShown(CPropertySheet* sheet);

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    void OnCreate();
    void OnClose();
    void OnDestroy();
    void DestroyWindow();
    void TerminateLocalVideos();

    void OnCommand(UINT id);
    void OnLayoutCommand(int rows, int cols, int type);
    LRESULT OnCellAction(WPARAM wParam, LPARAM lParam);
    LRESULT OnLayoutButton(WPARAM wParam);
    LRESULT OnPanelRequest(WPARAM wParam);
    void PopupLayoutMenu(int menu);
    void OnChooseCamera();
    void OnUserGuide();
    void OnAbout();
    void OnEnableVoiceCall();
    void OnVoiceCallSettings();
    void OpenSettingsSheet(int page);

    void OnSysCommand(WPARAM command);
    void EnterFullScreen();
    void LeaveFullScreen();
    void FitFullScreen();
    QRect StoredWindowRect() const;
    void StoreWindowRect(bool position);
    void WriteWindowRect(const QRect& rect);

    void StartAutoScan();
    void OnAutoScanTick();
    void OnVScroll(int action);

    void Relayout();
    void ShowResumePassword();

    Parts m_parts;
    std::string m_title;
    CBottomPanel* m_bottomPanel = nullptr;
    CTimePanel* m_timePanel = nullptr;
    QScrollBar* m_scrollBar = nullptr;
    std::unique_ptr<IVoiceCall> m_voiceCall;
    int m_scrollPosition = 1;
    QSize m_fullScreenSize;
    // The stored window rectangle before its last change (none yet: invalid), and when it changed.
    // A maximise that shows within kMaximiseSettleMs of that change came with it (or one that fills
    // the screen's work area, whenever it shows).
    static constexpr qint64 kMaximiseSettleMs = 2000;
    QRect m_windowRectBefore;
    QElapsedTimer m_windowRectChanged;
    bool m_forcedClose = false;
    bool m_creating = false;
    bool m_destroyed = false;
    bool m_reclaimerStarted = false;
    UINT m_autoScanMs = 0;
    platform::CMessageWindow m_window;
};
