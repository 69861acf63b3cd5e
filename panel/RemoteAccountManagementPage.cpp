/*
 * Builds and runs the remote-account page of the settings sheet, with one grid row per stored
 * account apart from the two reserved IDs. OnInitDialog reads the stored list once and keeps it in
 * m_accounts. CheckAccounts runs at Apply, and SaveAccounts then rebuilds the stored list from
 * that snapshot and the rows at OK. BuildMenu records the clicked row for OnCommand.
 */
#include "panel/RemoteAccountManagementPage.h"

#include "common/PropertySheet.h"
#include "panel/CameraRecords.h"
#include "panel/GridCellPassword.h"
#include "panel/MyGridCtrl.h"
#include "platform/MessageBox.h"

#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QStringList kGroups = {"tune", "track", "move", "see"};

// Compares without case, so "GUEST" and "Guest" are reserved as well.
bool IsReserved(const QString& userId) {
    return userId.compare("gridvue", Qt::CaseInsensitive) == 0 ||
           userId.compare("guest", Qt::CaseInsensitive) == 0;
}

bool IsReserved(const std::string& userId) {
    return IsReserved(QString::fromStdString(userId));
}

} // namespace

CRemoteAccountManagementPage::CRemoteAccountManagementPage(QWidget* parent)
    : CMyPropertyPage("Remote User Account Management", parent) {
    m_window.Attach(this, [this](UINT message, WPARAM wParam, LPARAM) -> LRESULT {
        if (message == WM_COMMAND)
            OnCommand(static_cast<int>(wParam & 0xFFFF));
        return 0;
    });
}

BOOL CRemoteAccountManagementPage::OnInitDialog() {
    auto* box = new QVBoxLayout(this);
    box->addWidget(new QLabel("Double click on an item to edit it. Right click an item for options.", this));
    m_grid = new CMyGridCtrl(this);
    m_grid->setObjectName("1059");
    box->addWidget(m_grid, 1);
    m_grid->setColumnCount(kColumns);
    m_grid->setHorizontalHeaderLabels({"UserID", "Password", "Group"});
    for (int c = 0; c < kColumns; ++c)
        m_grid->setColumnWidth(c, 160);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    QPalette palette = m_grid->palette();
    palette.setColor(QPalette::Base, QColor(230, 230, 230));
    m_grid->setPalette(palette);
    m_grid->SetContextMenu([this](int row, int column) { return BuildMenu(row, column); },
                           [this](int id) { OnCommand(id); });

    // ParseAccountList fills a buffer of kMaxAccounts records and returns the count. A negative
    // count leaves an empty list.
    std::vector<AccountRecord> records(kMaxAccounts);
    const int count = ParseAccountList(records.data());
    records.resize(static_cast<std::size_t>(std::max(count, 0)));
    // This snapshot tells SaveAccounts which stored accounts the page showed and may therefore
    // replace.
    m_accounts = records;
    for (const AccountRecord& account : m_accounts) {
        // Reserved accounts stay in the snapshot but never get a row, so the page can neither edit
        // nor delete them.
        if (IsReserved(account.UserID))
            continue;
        const int row = AddRow();
        m_grid->SetItemText(row, kUserId, QString::fromStdString(account.UserID));
        static_cast<CGridCellPassword*>(m_grid->item(row, kPassword))
            ->SetPassword(QString::fromStdString(account.Password));
        m_grid->SetItemText(row, kGroup, QString::fromStdString(account.Group));
    }
    m_grid->clearSelection();
    return TRUE;
}

int CRemoteAccountManagementPage::AddRow() {
    const int row = m_grid->rowCount();
    m_grid->insertRow(row);
    m_grid->setItem(row, kUserId, new QTableWidgetItem(QString()));
    m_grid->setItem(row, kPassword, new CGridCellPassword);
    m_grid->setItem(row, kGroup, new QTableWidgetItem(QString()));
    // The group cell offers only the four group names. Its text starts empty, which CheckAccounts
    // rejects until a group is chosen.
    m_grid->SetCellOptions(row, kGroup, kGroups);
    return row;
}

std::unique_ptr<QMenu> CRemoteAccountManagementPage::BuildMenu(int row, int column) {
    m_row = row;
    m_column = column;
    const bool onRow = row >= 0 && column >= 0;
    if (onRow)
        m_grid->SelectRow(row, column);
    auto menu = std::make_unique<QMenu>("MENU_REMOTE_ACCOUNTS");
    const auto item = [&](int id, const char* text, bool enabled) { AddMenuItem(*menu, id, text, enabled); };
    item(kAddNew, "Add &New User Account", true);
    menu->addSeparator();
    item(kDelete, "&Delete Account", onRow);
    item(kEdit, "&Edit User", onRow);
    return menu;
}

void CRemoteAccountManagementPage::OnCommand(int id) {
    switch (id) {
    case kAddNew: {
        const int row = AddRow();
        // The new row is selected and its user ID cell opened, so typing starts at once.
        m_grid->SelectRow(row, kUserId);
        m_grid->EditCell(row, kUserId);
        break;
    }
    case kDelete:
        // The account leaves the store only at OK.
        if (m_row >= 0 && m_row < m_grid->rowCount())
            m_grid->removeRow(m_row);
        // Resetting the row keeps a second delete from removing whatever row has moved up into the
        // same index.
        m_row = -1;
        m_grid->viewport()->update();
        break;
    default:
        break;
    }
}

void CRemoteAccountManagementPage::ShowTipAt(int row, int column, const QString& html) {
    ShowHelpTip(m_grid->CellCentre(row, column), html);
}

BOOL CRemoteAccountManagementPage::CheckAccounts() {
    if (!m_grid)
        return TRUE;
    const QString prefix = kInvalidInputPrefix;
    const int rows = m_grid->rowCount();
    for (int i = 0; i < rows; ++i) {
        // Trims the ID, so " bob" and "bob" are the same user. SaveAccounts, however, stores the
        // text untrimmed.
        const QString userId = m_grid->GetItemText(i, kUserId).trimmed();
        if (userId.isEmpty()) {
            ShowTipAt(i, kUserId, prefix + "User ID should not be left blank.");
            return FALSE;
        }
        if (IsReserved(userId)) {
            ShowTipAt(i, kUserId,
                      prefix + "<font color=red><b>" + userId.toHtmlEscaped() +
                          "</b></font> is reserved for internal use. Please change the user ID");
            return FALSE;
        }
        if (m_grid->GetItemText(i, kGroup).isEmpty()) {
            ShowTipAt(i, kGroup, prefix + "Please choose the group this user belongs to");
            return FALSE;
        }
        // Each row is compared only with later rows, so every pair is checked once. With "Bob" at
        // row 0 and "bob" at row 2, the balloon appears at row 2.
        for (int j = i + 1; j < rows; ++j) {
            const QString later = m_grid->GetItemText(j, kUserId).trimmed();
            if (later.compare(userId, Qt::CaseInsensitive) == 0) {
                ShowTipAt(j, kUserId,
                          prefix + "User with ID <font color=red><b>" + later.toHtmlEscaped() +
                              "</b></font> is already on the list");
                return FALSE;
            }
        }
    }
    return TRUE;
}

BOOL CRemoteAccountManagementPage::OnApply() {
    // Only the check runs at Apply. The accounts are written in OnOK.
    if (!CheckAccounts()) {
        if (CPropertySheet* sheet = GetSheet())
            sheet->SetActivePage(this);
        return FALSE;
    }
    return CMyPropertyPage::OnApply();
}

void CRemoteAccountManagementPage::OnOK() {
    if (m_grid)
        SaveAccounts();
    CMyPropertyPage::OnOK();
}

BOOL CRemoteAccountManagementPage::SaveAccounts() {
    // The accounts stored now, less those this page showed (another program's new ones stay).
    std::vector<AccountRecord> list(kMaxAccounts);
    // The store is read again at save time, so accounts that another program added after this page
    // opened are kept.
    const int stored = ParseAccountList(list.data());
    list.resize(static_cast<std::size_t>(std::max(stored, 0)));
    // Removes every stored account whose non-reserved ID appeared in the snapshot, including ones
    // the user deleted on the page. Reserved accounts are never removed here.
    std::erase_if(list, [this](const AccountRecord& r) {
        return !IsReserved(r.UserID) &&
               std::any_of(m_accounts.begin(), m_accounts.end(), [&](const AccountRecord& a) {
                   return !IsReserved(a.UserID) && a.UserID == r.UserID;
               });
    });
    // Records the index where the rows begin, which the error message below needs.
    const std::size_t kept = list.size();
    const int rows = m_grid->rowCount();
    for (int i = 0; i < rows; ++i) {
        const auto* password = dynamic_cast<const CGridCellPassword*>(m_grid->item(i, kPassword));
        // Each row is appended as a new record, with the question and answer fields set to the
        // fixed texts shown.
        list.push_back({m_grid->GetItemText(i, kUserId).toStdString(), "question", "answer",
                        m_grid->GetItemText(i, kGroup).toStdString(),
                        password ? password->GetPassword().toStdString() : std::string()});
    }
    int failed = -1;
    // If the stored list could not be read (stored < 0), nothing is written and the error box
    // appears.
    if (stored >= 0 && WriteAccountList(list.data(), static_cast<int>(list.size()), &failed) == 0)
        return TRUE;
    // The box names the first row that could not be stored; the stored list is as it was.
    const std::size_t row = failed >= static_cast<int>(kept) ? static_cast<std::size_t>(failed) : kept;
    const std::string userId = row < list.size() ? list[row].UserID : std::string();
    platform::MessageBox(m_window.Id(), "Failed to save remote user account:" + userId, "ERROR",
                         MB_OK | MB_ICONERROR);
    return FALSE;
}
