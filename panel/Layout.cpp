/*
 * Keeps the main window's video cells in one list, m_cells, whose order is both the order they are
 * saved in and the order they are laid out in. LoadRecords rebuilds the list from the stored
 * camera records, the Create methods make local or remote cells and Place puts them at an index,
 * and Relayout turns the list into rectangles on the attached window, hides the cells that get
 * none and saves the records when the layout changed. Attach must come first, and a load must have
 * set m_loaded before Relayout places anything. BeginStopping freezes the list until
 * CleanUpRLVideoArray clears the flag.
 */
#include "panel/Layout.h"

#include "common/Precondition.h"
#include "common/Settings.h"
#include "panel/BottomPanel.h"
#include "panel/BuddyWnd.h"
#include "panel/CameraRecords.h"
#include "panel/LayoutGeometry.h"
#include "panel/LocalVideoWnd.h"
#include "panel/MyFullScreenWindow.h"
#include "panel/PanelMessages.h"
#include "panel/SelectPrimaryVideo.h"
#include "platform/MessageBox.h"
#include "platform/VersionResource.h"

#include <QRegion>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>

namespace {

// Everything before the last '/' of the running program's path, e.g. "/opt/x/bin/panel" gives
// "/opt/x/bin"; a path with no slash gives ".".
std::string ExecutableFolder() {
    const std::string path = platform::CurrentExecutablePath();
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The form under which cells are compared, looked up and saved: two display names with the same
// normalised form count as one cell.
std::string Normalised(const QString& name) {
    return NormaliseCameraName(name.toStdString());
}

} // namespace

// With no folder given, the executable's own folder is used; each local cell is handed this folder
// with "/lumivue" appended.
CLayout::CLayout(CSettings* settings, std::string programFolder)
    : m_settings(settings),
      m_programFolder(programFolder.empty() ? ExecutableFolder() : std::move(programFolder)) {}

// The cells go first, through the same cleanup a reload uses; then the selection window, if
// m_select still holds one.
CLayout::~CLayout() {
    CleanUpRLVideoArray();
    delete m_select.data();
}

void CLayout::Attach(QWidget* window, QWidget* bottomPanel, QWidget* timePanel) {
    m_window = window;
    m_bottomPanel = bottomPanel;
    m_timePanel = timePanel;
}

CMyFullScreenWindow* CLayout::MainWindow() const {
    return qobject_cast<CMyFullScreenWindow*>(m_window.data());
}

// The main window's handle when the attached window is a CMyFullScreenWindow, otherwise whatever
// platform::WindowOf gives for the attached widget.
HWND CLayout::MainWindowId() const {
    const CMyFullScreenWindow* main = MainWindow();
    return main ? main->GetSafeHwnd() : platform::WindowOf(m_window.data());
}

// With no settings at all, the option is not found, so the built-in password is returned as well.
std::string CLayout::LocalCameraPassword() const {
    // Not a registered setting: absent, the camera's built-in password; one that does not unseal
    // reads as empty.
    COption* option = m_settings ? m_settings->FindOption(kLocalCameraPasswordValue) : nullptr;
    if (!option)
        return kDefaultLocalCameraPassword;
    if (option->IsUnreadable())
        return {};
    std::string text;
    if (!m_settings->GetString(kLocalCameraPasswordValue, text, 0))
        return {};
    return text;
}

void CLayout::LoadFromRegistry() {
    LoadRecords();
}

// Returns -1, leaving the cells as they are, while stopping, without settings, or when any of
// Type, Rows or Cols cannot be read. Otherwise it returns the number of records that have both a
// type and an index, which can be more than the cells made: a record refused for its name, a taken
// name or the local limit still counts.
int CLayout::LoadRecords() {
    CORVANTA_PRECONDITION(IsGuiThread(), "CLayout: GUI thread only");
    if (m_stopping)
        return -1;
    DWORD type = 0, rows = 0, cols = 0;
    if (!m_settings || !m_settings->GetDWord("Layout\\Type", type, 0) ||
        !m_settings->GetDWord("Layout\\Rows", rows, 0) || !m_settings->GetDWord("Layout\\Cols", cols, 0))
        return -1;
    m_type = static_cast<int>(type);
    m_rows = static_cast<int>(rows);
    m_cols = static_cast<int>(cols);
    // The local cells' password is a secret: one stored in the clear is sealed by the next save.
    if (COption* password = m_settings->FindOption(kLocalCameraPasswordValue))
        password->SetSecret(TRUE);

    // Every existing cell is deleted and the relations are mapped afresh before any record makes a
    // cell, so a reload never mixes old and new cells.
    CleanUpRLVideoArray();
    m_relations.UnmapRelations();
    m_relations.MapRelations();

    const std::vector<CameraRecord> records = ReadCameraRecords();
    const auto create = [this](const CameraRecord& record, int index) {
        const QString name = QString::fromStdString(record.displayName);
        const QString comments = QString::fromStdString(record.comments);
        // Type 1 makes a local cell and type 0 a remote one; a record of any other type is passed
        // over. Only a local cell that is not a slave is given its list of slaves.
        if (record.type == 1) {
            auto* cell = static_cast<CLocalVideoWnd*>(
                CreateLocalVideo(name, record.port, record.userId, record.password, comments, index));
            if (!cell)
                return;
            cell->SetSlave(record.isSlave);
            if (!record.isSlave)
                cell->SetSlaves(record.slaves);
        } else if (record.type == 0) {
            // A remote cell dials the record's navilo address when it has one, else its ip.
            const std::string address = record.navilo.empty() ? record.ip : record.navilo;
            CreateRemoteVideo(name, address, record.port, record.userId, record.password, comments, index,
                              false);
        }
    };
    const auto placeable = [](const CameraRecord& record) { return record.hasType && record.hasIndex; };
    // Positions are saved as 0 .. records - 1. One past them is no position the panel wrote, and
    // placing it would hold an empty slot for every position before it (billions for a damaged
    // record): such a record takes the next free place after the others instead.
    const auto count = static_cast<std::uint32_t>(std::count_if(records.begin(), records.end(), placeable));
    std::vector<const CameraRecord*> pastTheEnd;
    for (const CameraRecord& record : records) {
        if (!placeable(record))
            continue;
        // Example: with three placeable records, indexes 0 to 2 are placed at once, while a record
        // with index 7 (or 3) waits in pastTheEnd.
        if (record.layoutIndex >= count) {
            std::fprintf(
                stderr,
                "{ CLayout::LoadFromRegistry(): the record %.60s has LayoutIndex %u with %u records: "
                "it takes the next free place }\n",
                record.key.c_str(), record.layoutIndex, count);
            pastTheEnd.push_back(&record);
            continue;
        }
        // Place pads with empty slots up to an index beyond the list. Records at 2, 0 and 1, in
        // that order, give [n,n,A], then [B,n,n,A], then [B,C,n,n,A]; the loop below removes the
        // empty slots, leaving [B,C,A].
        create(record, static_cast<int>(record.layoutIndex));
    }
    // Indexes past the end left empty slots: they go, the last first.
    for (int i = static_cast<int>(m_cells.size()) - 1; i >= 0; --i)
        if (!m_cells[i])
            m_cells.erase(m_cells.begin() + i);
    // The late records keep their saved order among themselves (stable, so equal indexes keep the
    // order they were read in) and are appended after every placed cell.
    std::stable_sort(pastTheEnd.begin(), pastTheEnd.end(), [](const CameraRecord* a, const CameraRecord* b) {
        return a->layoutIndex < b->layoutIndex;
    });
    for (const CameraRecord* record : pastTheEnd)
        create(*record, -1);

    UpdateMasterSlaveInfo();
    // Each local cell gets kStartCamera posted to its own id only after the whole list is built
    // and the relations are updated.
    for (CRLBaseWnd* cell : m_cells)
        if (cell->CellType() == 1)
            platform::PostMessage(static_cast<CLocalVideoWnd*>(cell)->Id(), CLocalVideoWnd::kStartCamera, 0,
                                  0);
    m_loaded = true;
    // Last: the box runs events, which now find the layout whole.
    TellLocalLimit();
    return static_cast<int>(count);
}

// Each cell is written with its position in the list as its index, so the saved indexes run 0 to
// n-1, which is the range LoadRecords places directly.
void CLayout::SaveToRegistry() {
    CORVANTA_PRECONDITION(IsGuiThread(), "CLayout: GUI thread only");
    std::printf("CLayout::SaveToRegistry()\n");
    if (m_settings) {
        m_settings->SetDWord("Layout\\Type", static_cast<DWORD>(m_type), 0);
        m_settings->SetDWord("Layout\\Rows", static_cast<DWORD>(m_rows), 0);
        m_settings->SetDWord("Layout\\Cols", static_cast<DWORD>(m_cols), 0);
    }
    std::vector<CameraRecordWrite> records;
    std::uint32_t index = 0;
    for (CRLBaseWnd* cell : m_cells) {
        CameraRecordWrite r;
        r.key = Normalised(cell->DisplayName());
        // The key drops trailing slashes and backslashes, so "Door\" is stored under the same key
        // as "Door".
        while (!r.key.empty() && (r.key.back() == '\\' || r.key.back() == '/'))
            r.key.pop_back();
        r.layoutIndex = index++;
        r.type = static_cast<std::uint32_t>(cell->CellType());
        r.displayName = cell->DisplayName().toStdString();
        r.comments = cell->Comments().toStdString();
        // A local record stores the fixed local user and host and the password currently in the
        // settings, not values of its own; its port is left as the record's default.
        if (cell->CellType() == 1) {
            const auto* local = static_cast<const CLocalVideoWnd*>(cell);
            r.userId = kLocalCameraUser;
            r.password = LocalCameraPassword();
            r.ip = kLocalCameraHost;
            r.isSlave = local->IsSlave();
            r.slaves = local->Slaves();
        } else {
            const auto* remote = static_cast<const CBuddyWnd*>(cell);
            r.userId = remote->UserName();
            r.password = remote->Password();
            r.ip = remote->HostAddress();
            r.navilo = remote->RemoteAccessAddress();
            r.port = remote->Port();
        }
        records.push_back(std::move(r));
    }
    std::printf("CLayout::SaveToRegistry(): tempCameraSettings.SaveToRegistry()\n");
    WriteCameraRecords(records);
    std::printf("CLayout::SaveToRegistry(): tempCameraSettings.SaveToRegistry(): done\n");
    std::printf("CLayout::SaveToRegistry(): done\n");
    std::fflush(stdout);
}

// The list is swapped out before deleting, so the destroyed handler that Place connected finds
// nothing to erase in m_cells while this loop runs over the local copy. Clearing m_stopping here
// ends a freeze.
void CLayout::CleanUpRLVideoArray() {
    CORVANTA_PRECONDITION(IsGuiThread(), "CLayout: GUI thread only");
    std::vector<CRLBaseWnd*> cells;
    cells.swap(m_cells);
    for (CRLBaseWnd* cell : cells)
        delete cell;
    m_rects.clear();
    m_stopping = false;
}

// Reports once the local cells the limit refused since the last report. The counters are cleared
// before the box opens, so events run by the box start a new count; e.g. two refusals give "2
// local cameras were not added (the first: ...)".
void CLayout::TellLocalLimit() {
    if (m_overLimitCount == 0)
        return;
    const std::string first = m_overLimit.toStdString();
    const std::string text =
        "Gridvue runs at most " + std::to_string(kMaxLocalCameras) + " local cameras: " +
        (m_overLimitCount == 1 ? "the local camera \"" + first + "\" was not added."
                               : std::to_string(m_overLimitCount) +
                                     " local cameras were not added (the first: \"" + first + "\").");
    m_overLimit.clear();
    m_overLimitCount = 0;
    platform::MessageBox(MainWindowId(), text, "warning", MB_OK | MB_ICONWARNING);
}

bool CLayout::NameTaken(const QString& name) const {
    return FindCellByName(name) != nullptr;
}

// A negative index appends; with replace and an index inside the list, the cell takes that slot;
// otherwise it is inserted at the index. The destroyed handler is bound to m_cellWatch as its
// context, so it is dropped together with m_cellWatch.
void CLayout::Place(CRLBaseWnd* cell, int index, bool replace) {
    CORVANTA_PRECONDITION(IsGuiThread(), "CLayout: GUI thread only");
    // A cell that goes with the main window (its parent) leaves the list, so none is freed twice.
    QObject::connect(cell, &QObject::destroyed, &m_cellWatch, [this](QObject* gone) {
        const auto at = std::find(m_cells.begin(), m_cells.end(), gone);
        if (at != m_cells.end())
            m_cells.erase(at);
    });
    if (index < 0) {
        m_cells.push_back(cell);
    } else if (replace && index < static_cast<int>(m_cells.size())) {
        m_cells[index] = cell;
    } else {
        // Past the end: empty slots fill the gap until the load removes them.
        if (index > static_cast<int>(m_cells.size()))
            m_cells.resize(static_cast<std::size_t>(index), nullptr);
        m_cells.insert(m_cells.begin() + index, cell);
    }
}

CRLBaseWnd* CLayout::CreateLocalVideo(const QString& name, int port, const std::string&, const std::string&,
                                      const QString&, int index) {
    // Refused while stopping, for a name that is not usable, or for one whose normalised form a
    // cell already has. A refusal by the local limit is only counted here; TellLocalLimit shows it
    // later.
    if (m_stopping || !IsUsableCameraName(name.toStdString()) || NameTaken(name))
        return nullptr;
    if (GetLocalCellCount() >= kMaxLocalCameras) {
        std::fprintf(stderr, "{ CLayout: the local camera %.60s is not added: %d local cameras run }\n",
                     Normalised(name).c_str(), kMaxLocalCameras);
        if (m_overLimit.isEmpty())
            m_overLimit = name;
        ++m_overLimitCount;
        return nullptr;
    }
    // Marked as changed before the cell exists, so the first change scrolls the cells back to
    // their unscrolled order.
    SetChanged();
    // The cell is told true only when ShowFrame is stored as 0; without settings, or when the
    // value cannot be read, it stays 1.
    DWORD showFrame = 1;
    if (m_settings)
        m_settings->GetDWord("ShowFrame", showFrame, 0);
    const std::string ini = Normalised(name);
    CMyFullScreenWindow* main = MainWindow();
    auto* cell = new CLocalVideoWnd(this, m_window.data(), QRect(0, 0, 100, 100), name, port,
                                    m_programFolder + "/lumivue", ini, m_nextId++, showFrame == 0,
                                    LocalCameraPassword(), main ? main->VoiceCall() : nullptr);
    cell->SetParentWindow(MainWindowId());
    Place(cell, index, false);
    return cell;
}

CRLBaseWnd* CLayout::CreateRemoteVideo(const QString& name, const std::string& address, int port,
                                       const std::string& userId, const std::string& password,
                                       const QString& comments, int index, bool replace) {
    if (m_stopping || !IsUsableCameraName(name.toStdString()))
        return nullptr;
    // The taken-name check is left out when replacing, so a slot can take a new cell of the same
    // name; a replacement must name a slot that exists.
    if (!replace && NameTaken(name))
        return nullptr;
    if (replace && (index < 0 || index >= static_cast<int>(m_cells.size())))
        return nullptr;
    SetChanged();
    DWORD showFrame = 1;
    if (m_settings)
        m_settings->GetDWord("ShowFrame", showFrame, 0);
    CMyFullScreenWindow* main = MainWindow();
    auto* cell = new CBuddyWnd(m_window.data(), QRect(0, 0, 100, 100), name, address, port, userId, password,
                               m_nextId++, showFrame == 0, main ? main->VoiceCall() : nullptr);
    cell->SetComments(comments);
    cell->SetParentWindow(MainWindowId());
    Place(cell, index, replace);
    return cell;
}

// FALSE while stopping or for an index outside the list. A local cell's camera is stopped before
// the cell is deleted, and the stored record is removed under the cell's normalised name.
BOOL CLayout::RemoveCell(int index) {
    CORVANTA_PRECONDITION(IsGuiThread(), "CLayout: GUI thread only");
    if (m_stopping || index < 0 || index >= static_cast<int>(m_cells.size()))
        return FALSE;
    CRLBaseWnd* cell = m_cells[index];
    if (cell && cell->CellType() == 1)
        static_cast<CLocalVideoWnd*>(cell)->StopCamera();
    const std::string name = cell ? Normalised(cell->DisplayName()) : std::string();
    m_cells.erase(m_cells.begin() + index);
    delete cell;
    if (!name.empty())
        DeleteCameraRecord(name);
    SetChanged();
    return TRUE;
}

// The first match in list order; *index is set to -1 when there is none.
CRLBaseWnd* CLayout::FindCellByName(const QString& name, int* index) const {
    const std::string wanted = Normalised(name);
    for (std::size_t i = 0; i < m_cells.size(); ++i) {
        if (m_cells[i] && Normalised(m_cells[i]->DisplayName()) == wanted) {
            if (index)
                *index = static_cast<int>(i);
            return m_cells[i];
        }
    }
    if (index)
        *index = -1;
    return nullptr;
}

CRLBaseWnd* CLayout::FindCellById(int cellId, int* index) const {
    for (std::size_t i = 0; i < m_cells.size(); ++i) {
        if (m_cells[i] && m_cells[i]->CellId() == cellId) {
            if (index)
                *index = static_cast<int>(i);
            return m_cells[i];
        }
    }
    if (index)
        *index = -1;
    return nullptr;
}

CRLBaseWnd* CLayout::GetCell(int index) const {
    return index >= 0 && index < static_cast<int>(m_cells.size()) ? m_cells[index] : nullptr;
}

int CLayout::ListItemCellId(int item) const {
    const CRLBaseWnd* cell = GetCell(item);
    return cell ? cell->CellId() : -1;
}

// Only the first call between two Relayouts scrolls back, since m_changed stays set until Relayout
// clears it.
void CLayout::SetChanged() {
    if (m_changed)
        return;
    // Back to the unscrolled order first (the main window's scroll handler at position 1).
    if (CMyFullScreenWindow* main = MainWindow()) {
        if (QScrollBar* bar = main->ScrollBar()) {
            bar->setSliderPosition(1);
            bar->triggerAction(QAbstractSlider::SliderMove);
        }
    }
    m_changed = true;
}

// A change in the number of cells since the last Relayout also counts, e.g. a cell erased by the
// destroyed handler without any call to SetChanged.
bool CLayout::IsLayoutChanged() const {
    return m_changed || static_cast<int>(m_cells.size()) != m_lastCount;
}

void CLayout::SetRowsCols(int rows, int cols) {
    if (rows != m_rows || cols != m_cols)
        SetChanged();
    m_rows = rows;
    m_cols = cols;
}

void CLayout::SetType(int type) {
    if (type != m_type)
        SetChanged();
    m_type = type;
}

int CLayout::GetScrollStep() const {
    return LayoutScrollStep(m_type, m_cols);
}

int CLayout::GetScrollBarStepCount() const {
    const int steps = LayoutScrollBarStepCount(m_type, m_rows, m_cols, GetCellCount());
    std::printf("GetScrollBarStepCount(): items outside screen: %d\n",
                GetCellCount() - LayoutVisibleCount(m_type, m_rows, m_cols));
    return steps;
}

void CLayout::Rotate(int direction, BOOL includeFirst) {
    CORVANTA_PRECONDITION(IsGuiThread(), "CLayout: GUI thread only");
    if (m_stopping)
        return;
    RotateList(m_cells, direction, !includeFirst && (m_type == 1 || m_type == 2));
}

// Swaps the cell with the first slot and swaps their visibility too, so the same set stays on the
// screen until the next Relayout. An unknown id, or a cell that is already first (index 0), does
// nothing.
void CLayout::MakePrimary(int cellId) {
    CORVANTA_PRECONDITION(IsGuiThread(), "CLayout: GUI thread only");
    int index = -1;
    CRLBaseWnd* cell = FindCellById(cellId, &index);
    if (m_stopping || !cell || index <= 0)
        return;
    CRLBaseWnd* first = m_cells[0];
    const bool firstVisible = first->isVisible();
    first->setVisible(cell->isVisible());
    cell->setVisible(firstVisible);
    m_cells[0] = cell;
    m_cells[index] = first;
}

bool CLayout::IsSingleWindowedCell() const {
    const CMyFullScreenWindow* main = MainWindow();
    return m_type == 0 && m_rows == 1 && m_cols == 1 && !(main && main->IsFullScreen());
}

QRect CLayout::CellRect(int index) const {
    return index >= 0 && index < static_cast<int>(m_rects.size()) ? m_rects[index] : QRect();
}

// Does nothing before a load or without a window. The scroll range is reset, the cells are placed,
// the records are saved when the layout changed, and then m_lastCount and m_changed are reset, so
// the next call saves only after another change.
void CLayout::Relayout() {
    CORVANTA_PRECONDITION(IsGuiThread(), "CLayout: GUI thread only");
    if (!m_loaded || !m_window)
        return;
    auto* bottom = qobject_cast<CBottomPanel*>(m_bottomPanel.data());
    // An empty list opens the bottom panel.
    if (m_cells.empty() && bottom)
        bottom->Open();
    const int steps = GetScrollBarStepCount();
    const bool changed = IsLayoutChanged();
    if (CMyFullScreenWindow* main = MainWindow()) {
        main->PlaceScrollBar(steps > 0);
        if (QScrollBar* bar = main->ScrollBar()) {
            if (changed) {
                // Example: 2 steps give the range 1 to 3. Value 1 is the unscrolled order that
                // SetChanged also returns to.
                bar->setRange(1, steps + 1);
                bar->setValue(1);
            }
        }
    }
    // The client area less the scroll bar. The strip counts as soon as it is meant to show: at
    // the start the window (and so the strip) is not on the screen yet.
    const QRect client = m_window->contentsRect();
    int bottomEdge = client.top() + client.height();
    // Example: a client area whose bottom is at 800 with a 60-pixel strip leaves 740; a strip 20
    // pixels high or lower is not taken off.
    if (m_bottomPanel && m_bottomPanel->isVisibleTo(m_window) && m_bottomPanel->height() > 20)
        bottomEdge -= m_bottomPanel->height();
    const std::vector<CellPlacement> places =
        PlaceCells(m_type, m_rows, m_cols, client.left(), client.top(), client.left() + client.width(),
                   bottomEdge, static_cast<int>(m_cells.size()));
    m_rects.assign(m_cells.size(), QRect());
    for (std::size_t k = 0; k < m_cells.size(); ++k) {
        CRLBaseWnd* cell = m_cells[k];
        if (places[k].shown) {
            m_rects[k] = places[k].rect;
            cell->setGeometry(places[k].rect);
            cell->show();
            // Each shown cell is raised, and the strips are raised after the loop, so they stay
            // above the cells.
            cell->raise();
        } else {
            cell->hide();
        }
    }
    if (changed)
        SaveToRegistry();
    FillCameraList();
    if (m_bottomPanel)
        m_bottomPanel->raise();
    if (m_timePanel)
        m_timePanel->raise();
    m_window->update();
    m_lastCount = static_cast<int>(m_cells.size());
    m_changed = false;
}

void CLayout::SetFramesHidden(BOOL hidden) {
    for (CRLBaseWnd* cell : m_cells)
        cell->SetFrameHidden(hidden);
}

void CLayout::HideBalloons() {
    for (CRLBaseWnd* cell : m_cells)
        cell->HideBalloon();
}

void CLayout::ClearOtherTalking(int cellId) {
    for (CRLBaseWnd* cell : m_cells)
        if (cell->CellId() != cellId)
            cell->SetTalking(FALSE);
}

void CLayout::EnableVoiceButtons(BOOL enable) {
    CMyFullScreenWindow* main = MainWindow();
    for (CRLBaseWnd* cell : m_cells) {
        cell->SetVoiceCall(main ? main->VoiceCall() : nullptr);
        cell->EnableVoiceButton(enable);
    }
}

// The union of the visible cells and the visible bottom and time strips; the region passed in is
// cleared first.
void CLayout::GetCoveredRegion(QRegion& region) const {
    region = QRegion();
    for (const CRLBaseWnd* cell : m_cells)
        if (cell && cell->isVisible())
            region += cell->geometry();
    for (const QWidget* strip : {m_bottomPanel.data(), m_timePanel.data()})
        if (strip && strip->isVisible())
            region += strip->geometry();
}

void CLayout::ResetOtherFullScreen(int cellId) {
    for (CRLBaseWnd* cell : m_cells)
        if (cell->CellType() == 1 && cell->CellId() != cellId)
            static_cast<CLocalVideoWnd*>(cell)->SendResetFullScreen();
}

int CLayout::GetLocalCellCount() const {
    int count = 0;
    for (const CRLBaseWnd* cell : m_cells)
        count += cell && cell->CellType() == 1 ? 1 : 0;
    return count;
}

void CLayout::BeginStopping() {
    CORVANTA_PRECONDITION(IsGuiThread(), "CLayout: GUI thread only");
    m_stopping = true;
}

// The index counts local cells only: index 1 is the second local cell in list order, whatever the
// remote cells between them.
void CLayout::StopLocalCell(int index) {
    // Only while the list is frozen: the GUI thread changes it freely otherwise.
    if (!m_stopping)
        return;
    int k = 0;
    for (CRLBaseWnd* cell : m_cells) {
        if (!cell || cell->CellType() != 1)
            continue;
        if (k++ == index) {
            static_cast<CLocalVideoWnd*>(cell)->StopCamera();
            return;
        }
    }
}

void CLayout::CloseRelations() {
    m_relations.UnmapRelations();
}

// Built from the local cells in list order, each under its normalised name; a slave's list of
// slaves is left empty.
BOOL CLayout::UpdateMasterSlaveInfo() {
    std::vector<LocalRelation> cameras;
    for (const CRLBaseWnd* cell : m_cells) {
        if (!cell || cell->CellType() != 1)
            continue;
        const auto* local = static_cast<const CLocalVideoWnd*>(cell);
        LocalRelation relation;
        relation.name = Normalised(cell->DisplayName());
        relation.slave = local->IsSlave();
        if (!relation.slave)
            relation.slaves = local->Slaves();
        cameras.push_back(std::move(relation));
    }
    return m_relations.Update(cameras);
}

// Filled only while the selection window is shown; type 1 is passed as 1 and every other type as
// 0.
void CLayout::FillCameraList() {
    if (!m_select || !m_select->isVisible())
        return;
    std::vector<CSelectPrimaryVideo::Item> items;
    for (const CRLBaseWnd* cell : m_cells)
        items.push_back({cell->DisplayName(), cell->CellType() == 1 ? 1 : 0, cell->CellId()});
    m_select->Fill(items);
}
