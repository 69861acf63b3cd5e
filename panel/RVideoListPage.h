#pragma once
// "Video List", the settings sheet's camera page: one grid row per camera cell, where the user adds
// local and remote cameras, edits a remote camera's connection and any camera's comments, deletes
// cameras and opens a local camera's own settings (its `lumivue` opens them, owned by this page).
// OK checks the rows and turns them into cells of the layout; cameras whose rows were deleted go
// then (their `lumivue` stopped, their records deleted). Bad input shows a balloon at the grid
// cell and keeps the page.

#include "panel/MyPropertyPage.h"
#include "platform/MessageWindow.h"

class CLayout;
class CMyGridCtrl;
class QMenu;

class CRVideoListPage : public CMyPropertyPage {
    Q_OBJECT
public:
    enum { kName, kType, kAddress, kPort, kUser, kPassword, kComments, kColumns };
    enum Command { kAddNew = 32829, kSettings = 32833, kDelete = 32834, kEdit = 32835 };

    explicit CRVideoListPage(CLayout* layout, QWidget* parent = nullptr);

    BOOL OnInitDialog() override;
    BOOL OnApply() override;

    // The page's window id: a camera opens its settings owned by it.
    HWND Id() const { return m_window.Id(); }
    CMyGridCtrl* Grid() const { return m_grid; }
    // A new row (its name cell opened for editing) or a row of a camera that exists.
    int AddRow(bool existing);
    // The context menu for the grid cell at (row, column), -1 for none; each action's data is its id.
    std::unique_ptr<QMenu> BuildMenu(int row, int column);
    void OnCommand(int id);
    // The Delete key: asks, then deletes the selected rows (the cameras go at OK).
    void OnDeleteKey();
    // Checks and applies every row; FALSE at the first bad row (rows before it stay applied).
    BOOL ApplyList();

private:
    void ShowTipAt(int row, int column, const QString& html);

    CLayout* m_layout;
    CMyGridCtrl* m_grid = nullptr;
    platform::CMessageWindow m_window;
    int m_row = -1;
    int m_column = -1;
};
