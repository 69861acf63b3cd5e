#pragma once
// CScrubviewDlg: the player's main window, an always-on-top resizable dialog holding the search bar
// (top), the video view (middle) and the play panel (bottom), with the "&File" and "&Help" menus.
// It grows to fit a larger frame and never shrinks that way; it answers the instance's registered
// message with the message's own number.

#include "platform/MessageWindow.h"
#include "player/PlayerParts.h"

#include <QDialog>
#include <QSize>

#include <memory>
#include <string>

class QMenuBar;
class CPlayPanel;
class CSurVideo2;

class CScrubviewDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kBaseFrameWidth = 320;
    static constexpr int kBaseFrameHeight = 240;
    static constexpr int kMinWidth = 482;
    static constexpr int kMinHeight = 450;

    // instance: the "-instance" text (empty: no registered message).
    CScrubviewDlg(const std::string& instance, PlayerParts parts);
    ~CScrubviewDlg() override;

    CPlayPanel* PlayPanel() const { return m_panel; }
    CSurVideo2* View() const { return m_view; }
    QWidget* SearchBar() const { return m_searchBarWidget; }
    QMenuBar* Menu() const { return m_menu; }
    QSize BaseSize() const { return m_base; }
    HWND WindowId() const { return m_window.Id(); }
    UINT InstanceMessage() const { return m_instanceMessage; }

    // A frame of that size was drawn: the dialog grows to fit it (never shrinks this way).
    void OnFrameSize(int width, int height);
    void OnAbout();
    void OnExportAvi();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void LayOut();
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    PlayerParts m_parts;
    QMenuBar* m_menu = nullptr;
    CPlayPanel* m_panel = nullptr;
    CSurVideo2* m_view = nullptr;
    std::unique_ptr<ISearchBar> m_searchBar;
    QWidget* m_searchBarWidget = nullptr;
    QSize m_base;
    UINT m_instanceMessage = 0;
    platform::CMessageWindow m_window;
};
