// The layout's commands: adding cameras (one, or every camera of a remote access account), editing
// a remote camera's connection, the select-camera window, the rows x columns dialog and the camera
// list page.
#include "common/Precondition.h"
#include "panel/AddCameraDlg.h"
#include "panel/BuddyWnd.h"
#include "panel/CameraRecords.h"
#include "panel/DialogSelectRowsCols.h"
#include "panel/Http_Client.h"
#include "panel/Layout.h"
#include "panel/LocalVideoWnd.h"
#include "panel/MyFullScreenWindow.h"
#include "panel/RVideoListPage.h"
#include "panel/RemoteConnInfosDlg.h"
#include "panel/SelectPrimaryVideo.h"
#include "panel/Talk2Vrel.h"
#include "platform/MessageBox.h"

#include <QUrl>

// Adding needs the rights check to pass, but the check is skipped when no main window is attached;
// a cancelled dialog adds nothing and does not relayout.
void CLayout::AddCamera() {
    CMyFullScreenWindow* main = MainWindow();
    if (main && !main->CheckRights(IRightsGate::kNoGroup))
        return;
    CAddCameraDlg dialog(m_window.data(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    bool created = false;
    if (dialog.m_type == 0) {
        // A local camera gets no port, credentials or comments here and goes at the end of the
        // list (index -1).
        if (auto* cell = static_cast<CLocalVideoWnd*>(
                CreateLocalVideo(dialog.m_name, 0, std::string(), std::string(), QString(), -1))) {
            created = true;
            // The master/slave info is updated before the camera is told to start, so the new cell
            // is already known when it starts.
            UpdateMasterSlaveInfo();
            platform::PostMessage(cell->Id(), CLocalVideoWnd::kStartCamera, 0, 0);
        }
        // Called whether or not the cell was made, so one refusal for the limit is told once, at
        // the end of this command.
        TellLocalLimit();
    } else if (!dialog.m_addAll) {
        created = CreateRemoteVideo(dialog.m_name, dialog.m_address.toStdString(),
                                    ParsePort(dialog.m_port.toStdString()), dialog.m_userId.toStdString(),
                                    dialog.m_password.toStdString(), QString(), -1, false) != nullptr;
    } else {
        AddAllCameras(dialog.m_name, dialog.m_address.toStdString(), dialog.m_account,
                      dialog.m_userId.toStdString(), dialog.m_password.toStdString(), &created);
    }
    // Relayout runs only when at least one cell was made; otherwise the geometry stays as it was.
    if (created)
        Relayout();
}

BOOL CLayout::AddAllCameras(const QString& name, const std::string& address, const std::string& account,
                            const std::string& userId, const std::string& password, bool* created) {
    // Reset first, so every early return below reports nothing created.
    if (created)
        *created = false;
    const RemoteAccessService service = RemoteAccessEndpoint();
    // The account name goes into the request line: percent-encoded, so it stays one query value.
    const std::string path = "camera_list_plain.php?account_dir=/var/www/html/VrelWeb/WebAccess/" +
                             QUrl::toPercentEncoding(QString::fromStdString(account)).toStdString();
    CHttp_Client http;
    int error = 0;
    // No request is sent when the service host is empty; the length stays 0 and the error box
    // below is shown.
    const int length = service.host.empty() ? 0 : http.Get(service.host, service.port, path, &error);
    int bodyLength = 0;
    const char* body = length > 0 ? CHttp_Client::GetBody(http.GetReply(), length, &bodyLength) : nullptr;
    if (!body || bodyLength == 0) {
        platform::MessageBox(MainWindowId(),
                             "Unable to obtain camera list from " + service.host +
                                 "- make sure port 80 is open",
                             "ERROR", MB_OK | MB_ICONERROR);
        return FALSE;
    }
    const std::string text(body, static_cast<std::size_t>(bodyLength));
    static const std::string kHead = "CAMERA_LIST_PLAIN:";
    // The reply must begin with the head, and "SUBSCRIPTION ERROR" anywhere in it rejects the
    // whole reply.
    if (text.compare(0, kHead.size(), kHead) != 0 || text.find("SUBSCRIPTION ERROR") != std::string::npos) {
        platform::MessageBox(MainWindowId(),
                             "Unable to obtain camera list from " + service.host +
                                 "- invalid response. Check that this subscription is active",
                             "ERROR", MB_OK | MB_ICONERROR);
        return FALSE;
    }
    std::string rest = text.substr(kHead.size());
    // The list ends at its line end or at the first empty piece.
    rest = rest.substr(0, rest.find_first_of("\r\n"));
    std::size_t start = 0;
    bool last = false;
    // Uses <= so a start just past the last character still yields one more piece; that piece is
    // empty and ends the loop. For "8001;8002;" the pieces are "8001" and "8002", then "" stops
    // the loop; "8001;8002" ends on the missing separator instead.
    while (start <= rest.size()) {
        const std::size_t end = rest.find(';', start);
        const std::string piece =
            rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (piece.empty())
            break;
        // A piece that would not make a usable camera name is skipped (CreateRemoteVideo refuses it).
        const QString cellName = name + "_" + QString::fromStdString(piece);
        // Each piece is both the name suffix and the port text. For name "Home" and piece "8001",
        // the cell is "Home_8001" with the port parsed from "8001".
        last = CreateRemoteVideo(cellName, address, ParsePort(piece), userId, password, QString(), -1,
                                 false) != nullptr;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // Reports only whether the last piece's cell was made; earlier pieces do not set it.
    if (created)
        *created = last;
    return TRUE;
}

void CLayout::EditRemoteConnection(int cellId) {
    int index = -1;
    // Only remote cells are edited; a local cell, or an id with no cell, leaves without a dialog.
    auto* cell = dynamic_cast<CBuddyWnd*>(FindCellById(cellId, &index));
    if (!cell)
        return;
    CRemoteConnInfosDlg dialog(m_window.data());
    // The dialog shows the remote access address when the cell has one, else the host address.
    dialog.m_address = QString::fromStdString(
        cell->RemoteAccessAddress().empty() ? cell->HostAddress() : cell->RemoteAccessAddress());
    dialog.m_port = QString::number(cell->Port());
    dialog.m_userId = QString::fromStdString(cell->UserName());
    dialog.m_password = QString::fromStdString(cell->Password());
    dialog.Load();
    if (dialog.exec() != QDialog::Accepted)
        return;
    const std::string address = dialog.m_address.toStdString();
    const int port = ParsePort(dialog.m_port.toStdString());
    // The cell is rebuilt only when UpdateConnection returns true; the relayout below runs either
    // way.
    if (cell->UpdateConnection(cell->DisplayName(), address, port, dialog.m_userId.toStdString(),
                               dialog.m_password.toStdString())) {
        ReplaceRemoteCell(index, cell->DisplayName(), address, port, dialog.m_userId.toStdString(),
                          dialog.m_password.toStdString(), cell->Comments());
    }
    Relayout();
}

CRLBaseWnd* CLayout::ReplaceRemoteCell(int index, QString name, const std::string& address, int port,
                                       const std::string& userId, const std::string& password,
                                       QString comments) {
    CORVANTA_PRECONDITION(IsGuiThread(), "CLayout: GUI thread only");
    if (m_stopping || index < 0 || index >= GetCellCount())
        return nullptr;
    // Marked changed first: the scroll back to the start must not meet the empty slot.
    SetChanged();
    CRLBaseWnd* old = m_cells[index];
    // The slot is nulled before the delete, so while the old cell is being destroyed the list
    // never points at it.
    m_cells[index] = nullptr;
    delete old;
    // With replace true the new cell is written into the same slot; if none is made, the slot is
    // erased so no null stays in the list.
    CRLBaseWnd* cell = CreateRemoteVideo(name, address, port, userId, password, comments, index, true);
    if (!cell)
        m_cells.erase(m_cells.begin() + index);
    return cell;
}

void CLayout::ChooseCamera() {
    // The window is made once and reused; the QPointer clears if the main window destroys it, and
    // the next call makes a new one.
    if (!m_select) {
        m_select = new CSelectPrimaryVideo(m_window.data(), MainWindowId());
        // The Qt::Window flag gives this child of the main window its own top-level window.
        m_select->setWindowFlag(Qt::Window);
    }
    m_select->show();
    FillCameraList();
}

BOOL CLayout::SelectRowsCols(int& rows, int& cols) {
    CDialogSelectRowsCols dialog(m_window.data());
    // On cancel rows and cols are left as the caller passed them.
    if (dialog.exec() != QDialog::Accepted)
        return FALSE;
    // QString::toInt gives 0 for text that is not a number.
    rows = dialog.m_rows.toInt();
    cols = dialog.m_cols.toInt();
    return TRUE;
}

CPropertyPage* CLayout::CreateCameraListPage() {
    return new CRVideoListPage(this);
}
