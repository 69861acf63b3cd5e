#pragma once
// The control strip along the bottom of the main window: the System menu, the layout buttons, "Add
// Camera", "Resume Password", and on the right the buttons that collapse the strip to a small box
// and, in full screen, minimise the window or leave full screen. Every click becomes a message to
// the main window, which does the work. Its open or collapsed state is "BottomPanelOpen".

#include "platform/MessageWindow.h"

#include <QRect>
#include <QWidget>

#include <map>
#include <memory>

class CMyButton;
class CSettings;
class QMenu;

class CBottomPanel : public QWidget {
    Q_OBJECT
public:
    // mainWindow: where the messages go; settings: the panel's ("BottomPanelOpen", "FullScreenMode").
    CBottomPanel(CSettings* settings, HWND mainWindow);
    ~CBottomPanel() override;

    // A visible child of parent over rect, with its buttons.
    BOOL Create(QWidget* parent, const QRect& rect);
    void Open();
    void Collapse();
    void Relayout();
    bool IsOpen() const { return m_open; }
    CMyButton* Button(int id) const;
    HWND GetSafeHwnd() const { return m_window.Id(); }

    // Menu 185's "System" popup, with the voice switch's text as the main window answers it.
    std::unique_ptr<QMenu> BuildSystemMenu();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    LRESULT OnButton(WPARAM what, LPARAM id);
    void ShowSystemMenu();
    void PlaceRightButtons();
    CMyButton* Add(int id, const char* tooltip, UINT normal, UINT pressed, UINT hover, UINT mask, int x,
                   int y, bool shown);
    bool IsFullScreen() const;
    void ShowGroup(bool shown);

    CSettings* m_settings;
    HWND m_mainWindow;
    std::map<int, CMyButton*> m_buttons;
    QRect m_rect;
    bool m_open = true;
    platform::CMessageWindow m_window;
};
