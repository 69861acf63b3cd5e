/*
 * Builds and runs the camera page of the settings sheet, where each grid row stands for one camera
 * cell of the layout. OnInitDialog fills the rows from the layout and stores each cell's ID in the
 * row's name item, with -1 marking a row that has no camera yet. BuildMenu records the clicked
 * cell in m_row and m_column, and OnCommand and the Delete key then act on it. At OK, ApplyList
 * checks the rows in order, updates or creates the matching cells, and then removes the cells
 * whose rows are gone.
 */
#include "panel/RVideoListPage.h"

#include "common/PropertySheet.h"
#include "panel/BuddyWnd.h"
#include "panel/CameraRecords.h"
#include "panel/GridCellPassword.h"
#include "panel/Layout.h"
#include "panel/LocalVideoWnd.h"
#include "panel/MyGridCtrl.h"
#include "platform/EmbeddedWindow.h"
#include "platform/MessageBox.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

#include <boost/regex.hpp>

namespace {

// Every balloon text below starts with this prefix, so all input errors share one heading.
const QString kPrefix = kInvalidInputPrefix;

// Trims the name before normalising it. The duplicate check in ApplyList then treats " Cam" and
// "Cam" as the same name, as far as NormaliseCameraName keeps them equal.
QString Normal(const QString& name) {
    return QString::fromStdString(NormaliseCameraName(name.trimmed().toStdString()));
}

} // namespace

CRVideoListPage::CRVideoListPage(CLayout* layout, QWidget* parent)
    : CMyPropertyPage("Video List", parent), m_layout(layout) {
    // Only WM_COMMAND is acted on, and its id is the low 16 bits of wParam. Every message, handled
    // or not, returns 0.
    m_window.Attach(this, [this](UINT message, WPARAM wParam, LPARAM) -> LRESULT {
        if (message == WM_COMMAND)
            OnCommand(static_cast<int>(wParam & 0xFFFF));
        return 0;
    });
}

BOOL CRVideoListPage::OnInitDialog() {
    auto* box = new QVBoxLayout(this);
    box->addWidget(new QLabel(
        "Right click an item in the list to edit that item or to add or delete a video stream", this));
    m_grid = new CMyGridCtrl(this);
    box->addWidget(m_grid, 1);
    m_grid->setRowCount(0);
    m_grid->setColumnCount(kColumns);
    m_grid->setHorizontalHeaderLabels({"Name", "Type", "IP", "Port", "User ID", "Password", "Comments"});
    const int widths[kColumns] = {100, 70, 110, 70, 70, 70, 70};
    for (int c = 0; c < kColumns; ++c)
        m_grid->setColumnWidth(c, widths[c]);
    // The grid builds the menu on a right click and passes the chosen action's id back to
    // OnCommand, so menu picks and WM_COMMAND take the same path.
    m_grid->SetContextMenu([this](int row, int column) { return BuildMenu(row, column); },
                           [this](int id) { OnCommand(id); });
    // Queued, so OnDeleteKey runs only after the grid's key handling has returned, never while
    // that handling is still using the rows.
    connect(m_grid, &CMyGridCtrl::deletePressed, this, &CRVideoListPage::OnDeleteKey, Qt::QueuedConnection);
    // A camera opens its settings owned by this page's top-level window.
    platform::SetWindowNativeId(m_window.Id(), platform::NativeWindowId(window()));

    // The null check on m_layout sits in the loop condition, so a page without a layout starts
    // with an empty grid.
    for (int i = 0; m_layout && i < m_layout->GetCellCount(); ++i) {
        CRLBaseWnd* cell = m_layout->GetCell(i);
        if (!cell)
            continue;
        const int row = AddRow(true);
        // Cell type 1 is handled as a local camera, and every other type as a remote one, both
        // here and in ApplyList.
        const bool local = cell->CellType() == 1;
        m_grid->SetItemText(row, kName, cell->DisplayName());
        m_grid->SetItemText(row, kType, local ? "Local" : "Remote");
        if (local) {
            const auto* camera = static_cast<const CLocalVideoWnd*>(cell);
            m_grid->SetItemText(row, kAddress, kLocalCameraHost);
            m_grid->SetItemText(row, kPort, QString::number(camera->CameraPort()));
            m_grid->SetItemText(row, kUser, kLocalCameraUser);
            m_grid->SetItemText(row, kPassword, QString::fromStdString(m_layout->LocalCameraPassword()));
        } else {
            const auto* camera = static_cast<const CBuddyWnd*>(cell);
            // A remote camera shows its remote access address when it has one, and otherwise its
            // host address.
            m_grid->SetItemText(row, kAddress,
                                QString::fromStdString(camera->RemoteAccessAddress().empty()
                                                           ? camera->HostAddress()
                                                           : camera->RemoteAccessAddress()));
            m_grid->SetItemText(row, kPort, QString::number(camera->Port()));
            m_grid->SetItemText(row, kUser, QString::fromStdString(camera->UserName()));
            m_grid->SetItemText(row, kPassword, QString::fromStdString(camera->Password()));
        }
        m_grid->SetItemText(row, kComments, cell->Comments());
        // Overwrites the -1 that AddRow set, which links the row to its cell for later settings,
        // delete and apply.
        m_grid->item(row, kName)->setData(Qt::UserRole, cell->CellId());
        m_grid->SetReadOnly(row, kType);
        // The connection columns of a local camera are fixed, so they are locked and greyed. Only
        // the name and comments stay editable.
        if (local)
            for (int c = kAddress; c <= kPassword; ++c) {
                m_grid->SetReadOnly(row, c);
                m_grid->SetGrey(row, c);
            }
    }
    m_grid->clearSelection();
    return TRUE;
}

// Appends one row at the end and returns its index. For an existing camera the caller fills the
// texts and replaces the -1 ID.
int CRVideoListPage::AddRow(bool existing) {
    const int row = m_grid->rowCount();
    m_grid->insertRow(row);
    for (int c = 0; c < kColumns; ++c)
        if (c != kPassword)
            m_grid->setItem(row, c, new QTableWidgetItem(QString()));
    // The password column gets its own cell type, which keeps the password apart from the shown
    // text. ApplyList and OnDeleteKey read it through GetPassword.
    m_grid->setItem(row, kPassword, new CGridCellPassword);
    m_grid->item(row, kName)->setData(Qt::UserRole, -1);
    if (existing)
        m_grid->SetReadOnly(row, kName);
    // The type cell offers only these two choices. A new row's type starts empty, and ApplyList
    // treats anything but "Remote" as local, so an untouched new row becomes a local camera.
    m_grid->SetCellOptions(row, kType, {"Remote", "Local"});
    m_grid->EditCell(row, kName);
    return row;
}

std::unique_ptr<QMenu> CRVideoListPage::BuildMenu(int row, int column) {
    // The clicked cell is kept for OnCommand, which runs after the menu closes. A click outside
    // any cell stores -1, which disables the three row actions.
    m_row = row;
    m_column = column;
    const bool onRow = row >= 0 && column >= 0;
    if (onRow)
        m_grid->SelectRow(row, column);
    auto menu = std::make_unique<QMenu>("MENU_LOCAL_CAMLIST");
    const auto item = [&](int id, const char* text, bool enabled) { AddMenuItem(*menu, id, text, enabled); };
    item(kAddNew, "Add a &new Camera", true);
    menu->addSeparator();
    item(kSettings, "Camera Settings...", onRow);
    item(kDelete, "Delete this camera", onRow);
    item(kEdit, "Edit this item", onRow);
    return menu;
}

void CRVideoListPage::ShowTipAt(int row, int column, const QString& html) {
    ShowHelpTip(m_grid->CellCentre(row, column), html);
}

void CRVideoListPage::OnCommand(int id) {
    switch (id) {
    case kAddNew:
        AddRow(false);
        m_grid->viewport()->update();
        break;
    case kSettings: {
        if (m_row < 0 || m_column < 0)
            break;
        // Reads the camera ID from the name column, whichever column was clicked.
        const int cellId = m_grid->item(m_row, kName)->data(Qt::UserRole).toInt();
        if (cellId == -1) {
            ShowTipAt(m_row, kName,
                      kPrefix +
                          "Camera has not been created yet. Please click OK to create the camera first.");
            break;
        }
        // Only a local camera has settings to open. The message carries this page's window id in
        // lParam, so the settings window opens owned by it. A remote camera does nothing.
        if (auto* local = dynamic_cast<CLocalVideoWnd*>(m_layout->FindCellById(cellId)))
            platform::PostMessage(local->Id(), CLocalVideoWnd::kOpenCameraSettings, 0,
                                  static_cast<LPARAM>(m_window.Id()));
        break;
    }
    case kDelete:
        OnDeleteKey();
        break;
    case kEdit:
        if (m_row >= 0 && m_column >= 0)
            m_grid->EditCell(m_row, m_column);
        break;
    default:
        break;
    }
}

// Works on every row whose type cell is selected, not only the right-clicked row. Rows of cameras
// not yet created go without a question. The question appears only if at least one selected row
// has a camera in the layout.
void CRVideoListPage::OnDeleteKey() {
    std::vector<int> rows;
    QString list;
    bool anyCamera = false;
    for (int row = 0; row < m_grid->rowCount(); ++row) {
        QTableWidgetItem* type = m_grid->item(row, kType);
        if (!type || !type->isSelected())
            continue;
        rows.push_back(row);
        const int cellId = m_grid->item(row, kName)->data(Qt::UserRole).toInt();
        if (CRLBaseWnd* cell = m_layout->FindCellById(cellId)) {
            anyCamera = true;
            // Escapes the name because the list is shown as HTML in the message box.
            list += "<b><font color=blue>" + cell->DisplayName().toHtmlEscaped() +
                    "</font></b>: " + (cell->CellType() == 1 ? "Local Camera" : "Remote Camera") + "<br>";
        }
    }
    if (anyCamera) {
        // The plural follows the grid's selected row count, not the number of rows collected
        // above.
        const bool several = m_grid->SelectedRowCount() > 1;
        const std::string text =
            "Are you sure you want to <font color=red>REMOVE</font> the following camera" +
            std::string(several ? "s" : "") + " from list:<br><hr><br><br>" + list.toStdString();
        if (platform::MessageBox(m_window.Id(), text, std::string("Delete Camera") + (several ? "s" : ""),
                                 MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
            return;
    }
    // Removes from the highest index down, so each removal leaves the indices still to be removed
    // unchanged.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        m_grid->removeRow(*it);
    m_grid->viewport()->update();
}

BOOL CRVideoListPage::OnApply() {
    // The local limit is passed on whether or not the list applied, because rows before a bad one
    // have already changed the layout.
    const BOOL applied = ApplyList();
    if (m_layout)
        m_layout->TellLocalLimit();
    if (!applied) {
        // On failure the sheet switches back to this page so that the balloon stays in view.
        if (CPropertySheet* sheet = GetSheet())
            sheet->SetActivePage(this);
        return FALSE;
    }
    return CMyPropertyPage::OnApply();
}

BOOL CRVideoListPage::ApplyList() {
    if (!m_grid || !m_layout)
        return TRUE;
    // Used with regex_match, so the whole port text must be digits. "8080" passes, while "", "80
    // 80" and "-1" fail.
    static const boost::regex digits("\\b[0-9]+\\b");
    int added = 0;
    const int rows = m_grid->rowCount();
    for (int i = 0; i < rows; ++i) {
        const QString type = m_grid->GetItemText(i, kType);
        const QString name = m_grid->GetItemText(i, kName).trimmed();
        const QString address = m_grid->GetItemText(i, kAddress).trimmed();
        const QString port = m_grid->GetItemText(i, kPort);
        const QString user = m_grid->GetItemText(i, kUser).trimmed();
        const auto* passwordCell = dynamic_cast<const CGridCellPassword*>(m_grid->item(i, kPassword));
        const QString password = passwordCell ? passwordCell->GetPassword().trimmed() : QString();
        const QString comments = m_grid->GetItemText(i, kComments);
        // Compares this row with every other row, and the balloon appears on the other row of the
        // pair. With "Cam" at rows 0 and 2, the check on row 0 stops at row 2.
        for (int j = 0; j < rows; ++j) {
            if (j != i && Normal(m_grid->GetItemText(j, kName)) == Normal(name)) {
                ShowTipAt(j, kName,
                          kPrefix +
                              "Camera name is already on the list. Please use a different camera name.");
                return FALSE;
            }
        }
        if (name.isEmpty()) {
            ShowTipAt(i, kName, kPrefix + "Camera name should not be left blank.");
            return FALSE;
        }
        if (!IsUsableCameraName(name.toStdString())) {
            ShowTipAt(i, kName, kPrefix + kCameraNameRule);
            return FALSE;
        }
        const bool remote = type == "Remote";
        // Only remote rows need an address and a numeric port. Local rows skip both checks.
        if (remote) {
            if (address.isEmpty()) {
                ShowTipAt(i, kAddress, kPrefix + "IP Address should not be left blank");
                return FALSE;
            }
            if (!boost::regex_match(port.toStdString(), digits)) {
                ShowTipAt(i, kPort, kPrefix + "This is not a valid port number.");
                return FALSE;
            }
        }
        QTableWidgetItem* nameCell = m_grid->item(i, kName);
        const int cellId = nameCell->data(Qt::UserRole).toInt();
        int index = -1;
        // A row still marked -1 is never looked up. index receives the cell's position in the
        // layout, which ReplaceRemoteCell needs.
        CRLBaseWnd* cell = cellId == -1 ? nullptr : m_layout->FindCellById(cellId, &index);
        const int portNumber = ParsePort(port.toStdString());
        // An existing local camera takes only its new name and comments. Its connection columns
        // are locked.
        if (cell && cell->CellType() == 1) {
            cell->SetDisplayName(name);
            cell->SetComments(comments);
            cell->update();
        } else if (cell) {
            auto* buddy = static_cast<CBuddyWnd*>(cell);
            // When UpdateConnection returns true, the remote cell is replaced at the same layout
            // position. The row then takes the new cell's ID so that the removal pass below keeps
            // it.
            if (buddy->UpdateConnection(name, address.toStdString(), portNumber, user.toStdString(),
                                        password.toStdString())) {
                if (CRLBaseWnd* created =
                        m_layout->ReplaceRemoteCell(index, name, address.toStdString(), portNumber,
                                                    user.toStdString(), password.toStdString(), comments))
                    nameCell->setData(Qt::UserRole, created->CellId());
            } else {
                buddy->SetComments(comments);
            }
        } else {
            // The count of new rows lets the removal pass skip the cells they create, on the
            // assumption that those cells are appended last.
            ++added;
            if (!remote) {
                if (auto* local = static_cast<CLocalVideoWnd*>(
                        m_layout->CreateLocalVideo(name, 0, std::string(), std::string(), QString(), -1))) {
                    // A new local camera changes the master and slave relations, so these are
                    // published before the camera is told to start.
                    m_layout->UpdateMasterSlaveInfo();
                    platform::PostMessage(local->Id(), CLocalVideoWnd::kStartCamera, 0, 0);
                }
            } else {
                m_layout->CreateRemoteVideo(name, address.toStdString(), portNumber, user.toStdString(),
                                            password.toStdString(), comments, -1, false);
            }
        }
    }
    // Cameras without a row go; the ones just added for new rows stay.
    for (int p = m_layout->GetCellCount() - added - 1; p >= 0; --p) {
        CRLBaseWnd* cell = m_layout->GetCell(p);
        if (!cell)
            continue;
        bool kept = false;
        // A cell stays only if some row still holds its ID.
        for (int i = 0; i < m_grid->rowCount() && !kept; ++i)
            kept = m_grid->item(i, kName)->data(Qt::UserRole).toInt() == cell->CellId();
        if (!kept)
            m_layout->RemoveCell(p);
    }
    return TRUE;
}
