#pragma once
// "Select primary video": the modeless list of the panel's cameras behind "Select &Camera"; a click
// on an item makes that camera the primary one (WM_APP+8 to the main window with the item's index).
// The close box only hides it; it lives until the main window ends.

#include "panel/ViewpointsDlg.h"

#include <QDialog>
#include <QString>

#include <vector>

class CSelectPrimaryVideo : public QDialog {
public:
    struct Item {
        QString text;
        int image = 0; // 1 local, 0 remote
        int cellId = -1;
    };

    // parent: the main window, whose id gets the selections.
    CSelectPrimaryVideo(QWidget* parent, HWND mainWindow);

    void Fill(const std::vector<Item>& items);
    CViewpointsList* List() const { return m_list; }
    // As a click on the item's row.
    void Choose(int item);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    CViewpointsList* m_list = nullptr;
    HWND m_mainWindow = 0;
};
