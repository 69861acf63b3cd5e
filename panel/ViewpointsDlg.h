#pragma once
// The list of a camera host's named head positions: a click on a row moves the owner cell's
// camera there. Modeless, created hidden by its cell; closing only hides it.

#include "panel/PanelMessages.h"
#include "panel/Talk2Vrel.h"
#include "platform/WinTypes.h"

#include <QDialog>
#include <QTableWidget>

#include <vector>

// A report list that selects the row under the mouse pointer.
class CViewpointsList : public QTableWidget {
public:
    explicit CViewpointsList(QWidget* parent = nullptr);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
};

class CViewpointsDlg : public QDialog {
public:
    static constexpr UINT kMoveToViewpoint = WM_CELL_MOVE_TO_VIEWPOINT;

    // owner: the cell's window id, which gets WM_CELL_MOVE_TO_VIEWPOINT with the chosen pan and tilt.
    CViewpointsDlg(QWidget* parent, HWND owner, const QString& title);

    void Fill(const std::vector<CViewPoint>& list);
    CViewpointsList* List() { return m_list; }
    // The row's pan and tilt are posted to the owner (as a click on the row does).
    void Choose(int row);
    const int* Chosen() const { return m_pair; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CViewpointsList* m_list = nullptr;
    HWND m_owner = 0;
    int m_pair[2] = {0, 0}; // read by the owner when it handles the move
};
