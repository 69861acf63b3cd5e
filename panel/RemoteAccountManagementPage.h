#pragma once
// "Remote User Account Management", the settings sheet's account page: one grid row per account
// with which remote viewers log in (user ID, password, group), added, edited and deleted on the
// page. The panel's own account ("gridvue") and "guest" are never shown nor touched.
//
// OK checks every row first (a balloon at the offending cell keeps the page), then writes the new
// list in one write: the accounts stored now, less the ones the page showed, plus one account per
// row (its user ID as typed, question "question", answer "answer"). A row the store refuses shows
// "Failed to save remote user account:" and its user ID, and the stored list stays whole; the sheet
// closes either way.

#include "panel/MyPropertyPage.h"
#include "platform/MessageWindow.h"
#include "remote/AccountStore.h"

#include <memory>
#include <vector>

class CMyGridCtrl;
class QMenu;

class CRemoteAccountManagementPage : public CMyPropertyPage {
    Q_OBJECT
public:
    enum { kUserId, kPassword, kGroup, kColumns };
    enum Command { kAddNew = 32830, kDelete = 32831, kEdit = 32832 };

    explicit CRemoteAccountManagementPage(QWidget* parent = nullptr);

    BOOL OnInitDialog() override;
    BOOL OnApply() override;
    void OnOK() override;

    HWND Id() const { return m_window.Id(); }
    CMyGridCtrl* Grid() const { return m_grid; }
    int AddRow();
    // The context menu for the grid cell at (row, column), -1 for none; each action's data is its id.
    std::unique_ptr<QMenu> BuildMenu(int row, int column);
    void OnCommand(int id);
    // FALSE at the first bad row, its balloon shown.
    BOOL CheckAccounts();
    // One write of the new list; FALSE (after its box) when the store refused it.
    BOOL SaveAccounts();

private:
    void ShowTipAt(int row, int column, const QString& html);

    CMyGridCtrl* m_grid = nullptr;
    std::vector<AccountRecord> m_accounts; // as read when the grid was filled
    platform::CMessageWindow m_window;
    int m_row = -1;
    int m_column = -1;
};
