// The camera grid in the main window (offscreen): records loaded and placed, names refused,
// relations of the local cells, "Add All", the camera list page's apply and deletion, and the
// dialogs' checks. Local cells find no camera program here (their starts fail quietly).
#include "panel/Layout.h"
#include "common/Settings.h"
#include "panel/AddCameraDlg.h"
#include "panel/BottomPanel.h"
#include "panel/BuddyWnd.h"
#include "panel/CameraRecords.h"
#include "panel/DialogSelectRowsCols.h"
#include "panel/GridCellPassword.h"
#include "panel/LocalVideoWnd.h"
#include "panel/MyFullScreenWindow.h"
#include "panel/MyGridCtrl.h"
#include "panel/RVideoListPage.h"
#include "panel/SelectPrimaryVideo.h"
#include "panel/TimePanel.h"
#include "platform/DataRoot.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "tests/fixtures/camhost-fake/CamHostFake.h"
#include "tests/panel/PanelTestSupport.h"
#include "tests/panel/PanelWithLayout.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegion>
#include <QScrollBar>
#include <QSignalSpy>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

using corvanta::test::CamHostFake;

namespace {

// Prefix under HKEY_LOCAL_MACHINE for the camera records, one subkey per camera; the trailing
// backslash lets a record key be appended directly.
const std::string kRecords = "Software\\Corvanta\\Gridvue\\Lumivues\\";

// Writes one camera record: CameraType and LayoutIndex as 4-byte DWORDs, CameraName and each extra
// text as strings. A failed Create ends only this helper, not the calling test, because ASSERT_EQ
// returns from the void function.
void Store(const std::string& key, const std::string& name, DWORD type, DWORD index,
           const std::vector<std::pair<std::string, std::string>>& texts = {}) {
    platform::CRegKey k;
    ASSERT_EQ(k.Create(HKEY_LOCAL_MACHINE, kRecords + key), ERROR_SUCCESS);
    k.SetValue("CameraType", REG_DWORD, &type, 4);
    k.SetValue("LayoutIndex", REG_DWORD, &index, 4);
    // The length counts the terminating NUL, so "C0" is stored as 3 bytes.
    k.SetValue("CameraName", REG_SZ, name.c_str(), name.size() + 1);
    for (const auto& [value, text] : texts)
        k.SetValue(value, REG_SZ, text.c_str(), text.size() + 1);
}

// True when the record's subkey opens. Used to tell whether a record was written under its derived
// key or removed by a deletion.
bool KeyExists(const std::string& key) {
    platform::CRegKey k;
    return k.Open(HKEY_LOCAL_MACHINE, kRecords + key) == ERROR_SUCCESS;
}

// Display names of every cell in current layout order, index 0 first, so a whole order can be
// compared in one expectation.
std::vector<std::string> Names(const CLayout& layout) {
    std::vector<std::string> names;
    for (int i = 0; i < layout.GetCellCount(); ++i)
        names.push_back(layout.GetCell(i)->DisplayName().toStdString());
    return names;
}

class Grid : public PanelWithLayout {
protected:
    // Starts the panel on an empty program folder, with a callback that writes the grid's row and
    // column counts into the settings; the default grid is 2 by 2.
    void Start(int rows = 2, int cols = 2) {
        StartPanel(EmptyProgramFolder(), [rows, cols](CSettings* settings) {
            settings->SetDWord("Layout\\Rows", static_cast<DWORD>(rows), 0);
            settings->SetDWord("Layout\\Cols", static_cast<DWORD>(cols), 0);
        });
    }
};

// Six typed records with indexes 0, 2, 5, 7, 8 and 9 load packed in index order. The seventh
// record loses its CameraType and is left out.
TEST_F(Grid, RecordsLoadInIndexOrderAndSixCellsInTwoByTwoScroll) {
    Store("c0", "C0", 0, 0, {{"IP", "10.0.0.1"}});
    Store("c5", "C5", 0, 5, {{"IP", "10.0.0.1"}});
    Store("c2", "C2", 0, 2, {{"IP", "10.0.0.1"}, {"Navilo", "nav.example/acct"}});
    Store("c7", "C7", 0, 7, {{"IP", "10.0.0.1"}});
    Store("c8", "C8", 0, 8, {{"IP", "10.0.0.1"}});
    Store("c9", "C9", 0, 9, {{"IP", "10.0.0.1"}});
    Store("notype", "No Type", 0, 1);
    {
        platform::CRegKey k;
        k.Open(HKEY_LOCAL_MACHINE, kRecords + "notype", KEY_ALL_ACCESS);
        k.DeleteValue("CameraType");
    }
    Start();
    EXPECT_EQ(Names(*m_layout), (std::vector<std::string>{"C0", "C2", "C5", "C7", "C8", "C9"}));
    // The remote-access address is the one dialled, not "IP".
    EXPECT_EQ(static_cast<CBuddyWnd*>(m_layout->GetCell(1))->HostAddress(), "nav.example/acct");

    // In a 2 by 2 grid only the first four cells show, so cells 4 and 5 are hidden.
    EXPECT_FALSE(m_layout->GetCell(4)->isVisible());
    EXPECT_FALSE(m_layout->GetCell(5)->isVisible());
    EXPECT_TRUE(m_layout->GetCell(3)->isVisible());
    QScrollBar* bar = m_app.MainWindow()->ScrollBar();
    EXPECT_TRUE(bar->isVisible());
    // Six cells in rows of two make three rows with two visible, so the bar runs from 1 to 2.
    EXPECT_EQ(bar->minimum(), 1);
    EXPECT_EQ(bar->maximum(), 2);
    // One step scrolls a row of two cells: C0 and C2 move to the end and the order becomes C5 C7
    // C8 C9 C0 C2.
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(Names(*m_layout), (std::vector<std::string>{"C5", "C7", "C8", "C9", "C0", "C2"}));
}

TEST_F(Grid, ARecordWhoseIndexLiesPastTheRecordsTakesTheNextFreePlaceWithALogLine) {
    // Five records, three of them with a LayoutIndex no save writes for five cells; two share one.
    Store("a", "A", 0, 4000000000u, {{"IP", "10.0.0.1"}});
    Store("b", "B", 0, 1, {{"IP", "10.0.0.1"}});
    Store("c", "C", 0, 100000000u, {{"IP", "10.0.0.1"}});
    Store("d", "D", 0, 0, {{"IP", "10.0.0.1"}});
    Store("e", "E", 0, 4000000000u, {{"IP", "10.0.0.1"}});
    // Capture starts before Start so the load's log lines are caught; GetCapturedStderr ends the
    // capture.
    testing::internal::CaptureStderr();
    Start();
    const std::string log = testing::internal::GetCapturedStderr();
    // Valid indexes keep their places (D at 0, B at 1); the others fill the free places 2, 3 and 4
    // as C, A, E.
    EXPECT_EQ(Names(*m_layout), (std::vector<std::string>{"D", "B", "C", "A", "E"}));
    // One line per out-of-range record, both duplicates included; the in-range record b logs
    // nothing.
    for (const char* line : {"the record a has LayoutIndex 4000000000 with 5 records",
                             "the record c has LayoutIndex 100000000 with 5 records",
                             "the record e has LayoutIndex 4000000000 with 5 records"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_EQ(log.find("the record b "), std::string::npos);
    // The places the cells took are what the next save writes.
    m_layout->SaveToRegistry();
    std::map<std::string, std::uint32_t> indexes;
    for (const CameraRecord& record : ReadCameraRecords())
        indexes[record.key] = record.layoutIndex;
    EXPECT_EQ(indexes,
              (std::map<std::string, std::uint32_t>{{"a", 3}, {"b", 1}, {"c", 2}, {"d", 0}, {"e", 4}}));
}

// 258 local records (type 1), l000 to l257, against a limit of 256: l256 and l257 are left out.
TEST_F(Grid, LocalCamerasPastTheLimitAreToldOnceForEachLoadOrApply) {
    for (int i = 0; i < 258; ++i) {
        char key[8];
        // "l%03d" gives at most four characters here plus the NUL, which fits the 8-byte buffer.
        std::snprintf(key, sizeof key, "l%03d", i);
        Store(key, key, 1, static_cast<DWORD>(i));
    }
    // The recorder exists before Start so that boxes shown while records load are recorded too.
    platform::CMessageBoxRecorder boxes;
    Start();
    EXPECT_EQ(m_layout->GetLocalCellCount(), 256);
    // Collects only the boxes about local cameras, each as text plus its caption in brackets.
    const auto told = [&] {
        std::vector<std::string> texts;
        for (const auto& box : boxes.Records())
            if (box.text.find("local cameras") != std::string::npos)
                texts.push_back(box.text + " [" + box.caption + "]");
        return texts;
    };
    // Two refused records give one box, which names the first refused.
    EXPECT_EQ(told(),
              (std::vector<std::string>{"Gridvue runs at most 256 local cameras: 2 local cameras were not "
                                        "added (the first: \"l256\"). [warning]"}));

    // The camera list page: two new local rows, one box.
    CRVideoListPage page(m_layout);
    // OnInitDialog fills the page's grid from the current cells before rows are added.
    page.OnInitDialog();
    for (const char* name : {"Porch", "Yard"})
        page.Grid()->SetItemText(page.AddRow(false), CRVideoListPage::kName, name);
    // The apply adds neither new local row, since 256 are already running, and it shows exactly
    // one more box, naming "Porch" as the first refused.
    EXPECT_TRUE(page.OnApply());
    EXPECT_EQ(m_layout->GetLocalCellCount(), 256);
    ASSERT_EQ(told().size(), 2u);
    EXPECT_EQ(told()[1], "Gridvue runs at most 256 local cameras: 2 local cameras were not added (the first: "
                         "\"Porch\"). [warning]");
}

// A 1 by 2 grid with five records shows only cells 0 and 1.
TEST_F(Grid, TheBackgroundIsBlackAroundTheCellsAndLeavesTheirAreasAlone) {
    Store("c0", "C0", 0, 0, {{"IP", "10.0.0.1"}});
    Store("c1", "C1", 0, 1, {{"IP", "10.0.0.1"}});
    Store("c2", "C2", 0, 2, {{"IP", "10.0.0.1"}});
    Store("c3", "C3", 0, 3, {{"IP", "10.0.0.1"}});
    Store("c4", "C4", 0, 4, {{"IP", "10.0.0.1"}});
    Start(1, 2);
    CMyFullScreenWindow* main = m_app.MainWindow();
    QRegion covered;
    // The covered region is the union of the visible cells, the bottom panel and, when shown, the
    // time panel; the point (0,0) and the column just right of the first cell lie outside it.
    m_layout->GetCoveredRegion(covered);
    // The two visible cells and the bottom panel; the hidden cells are not there.
    const QRect first = m_layout->GetCell(0)->geometry(), second = m_layout->GetCell(1)->geometry();
    EXPECT_TRUE(covered.contains(first));
    EXPECT_TRUE(covered.contains(second));
    EXPECT_TRUE(covered.contains(main->BottomPanel()->geometry()));
    EXPECT_FALSE(covered.contains(QPoint(0, 0)));
    EXPECT_FALSE(covered.contains(QPoint(first.right() + 1, first.top() + 10))); // the 1-pixel gap
    QRegion shown = QRegion(first) + second + main->BottomPanel()->geometry();
    if (main->TimePanel()->isVisible())
        shown += main->TimePanel()->geometry();
    EXPECT_EQ(covered, shown);

    // The window's own painting: black where nothing lies, the cells' areas untouched.
    const QColor unpainted(255, 0, 255);
    QImage grab(main->size(), QImage::Format_RGB32);
    grab.fill(unpainted);
    main->render(&grab, QPoint(), QRegion(), QWidget::RenderFlags());
    EXPECT_EQ(grab.pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(grab.pixelColor(first.right() + 1, first.center().y()), QColor(Qt::black));
    for (const QRect& cell : {first, second}) {
        EXPECT_EQ(grab.pixelColor(cell.center()), unpainted);
        EXPECT_EQ(grab.pixelColor(cell.topLeft()), unpainted);
        EXPECT_EQ(grab.pixelColor(cell.bottomRight()), unpainted);
    }
}

TEST_F(Grid, AnItemChosenInTheSelectCameraWindowBecomesThePrimaryCell) {
    Store("c0", "C0", 0, 0, {{"IP", "10.0.0.1"}});
    Store("c1", "C1", 0, 1, {{"IP", "10.0.0.1"}});
    Store("c2", "C2", 0, 2, {{"IP", "10.0.0.1"}});
    Start();
    // Opens the select window listing the cells in layout order.
    m_layout->ChooseCamera();
    CSelectPrimaryVideo* select = m_layout->SelectWindow();
    ASSERT_NE(select, nullptr);
    ASSERT_EQ(select->List()->rowCount(), 3);
    EXPECT_EQ(select->List()->item(2, 0)->text(), "C2");
    // Choosing row 2 swaps C2 with the primary cell 0, giving C2 C1 C0 rather than shifting the
    // others. The change arrives later, hence the wait.
    select->Choose(2);
    ASSERT_TRUE(WaitUntil([&] { return m_layout->GetCell(0)->DisplayName() == "C2"; }));
    EXPECT_EQ(Names(*m_layout), (std::vector<std::string>{"C2", "C1", "C0"}));
    // The list follows the new order.
    EXPECT_EQ(select->List()->item(0, 0)->text(), "C2");
}

TEST_F(Grid, NamesThatCannotNameACameraOrDuplicatesAreRefused) {
    Start();
    // Names compare without case: "front door" and "FRONT DOOR" collide with "Front Door" for
    // either kind of cell.
    ASSERT_NE(m_layout->CreateLocalVideo("Front Door", 0, {}, {}, {}, -1), nullptr);
    EXPECT_EQ(m_layout->CreateLocalVideo("front door", 0, {}, {}, {}, -1), nullptr);
    EXPECT_EQ(m_layout->CreateRemoteVideo("FRONT DOOR", "h", 80, {}, {}, {}, -1, false), nullptr);
    // Names holding a slash or backslash, or the name "..", are refused for local and remote cells
    // alike.
    for (const char* name : {"a/b", "x\\y", ".."}) {
        EXPECT_EQ(m_layout->CreateLocalVideo(name, 0, {}, {}, {}, -1), nullptr) << name;
        EXPECT_EQ(m_layout->CreateRemoteVideo(name, "h", 80, {}, {}, {}, -1, false), nullptr) << name;
    }
    m_layout->Relayout();
    EXPECT_EQ(m_layout->GetCellCount(), 1);
    // The record key is derived from the name: "Front Door" is stored as "front_door".
    EXPECT_TRUE(KeyExists("front_door"));
    platform::CRegKey root;
    ASSERT_EQ(root.Open(HKEY_LOCAL_MACHINE, "Software\\Corvanta\\Gridvue\\Lumivues"), ERROR_SUCCESS);
    // Exactly one subkey under the records root, so no refused name left a record behind.
    DWORD keys = 0;
    root.QueryInfo(&keys, nullptr);
    EXPECT_EQ(keys, 1u);

    // The add dialog says why.
    CAddCameraDlg dialog(nullptr, m_layout);
    dialog.NameEdit()->setText("a/b");
    dialog.OnOK();
    EXPECT_EQ(dialog.LastHelpTip(),
              "<font color=red>INVALID INPUT</font><br><hr><br>Camera name may hold only "
              "letters, digits, blanks, _, - and .");
    dialog.NameEdit()->setText("Front door");
    dialog.OnOK();
    EXPECT_EQ(dialog.LastHelpTip(),
              "<font color=red>INVALID INPUT</font><br><hr><br>Camera name already exists in "
              "the list.<BR>Please choose another name");
    EXPECT_NE(dialog.result(), QDialog::Accepted);
}

TEST_F(Grid, RelationsHoldTheLocalCellsInLayoutOrderAndTheTwoHundredFiftySeventhIsRefused) {
    Start();
    // Remote cells are placed between the local ones to show that the relations table holds local
    // cells only.
    m_layout->CreateRemoteVideo("R1", "h", 80, {}, {}, {}, -1, false);
    auto* a = static_cast<CLocalVideoWnd*>(m_layout->CreateLocalVideo("A", 0, {}, {}, {}, -1));
    m_layout->CreateRemoteVideo("R2", "h", 80, {}, {}, {}, -1, false);
    auto* b = static_cast<CLocalVideoWnd*>(m_layout->CreateLocalVideo("B", 0, {}, {}, {}, -1));
    ASSERT_TRUE(a && b);
    a->SetSlaves({"b"});
    b->SetSlave(true);
    // Writes the master and slave settings into the relations table in local-cell order.
    ASSERT_TRUE(m_layout->UpdateMasterSlaveInfo());
    const RelationsTable* table = m_layout->Relations().Table();
    // The entries of the bank the table marks as current. Entry 0 is "a", role 1, with slave "b";
    // entry 1 is "b", role -1; entry 2 is empty.
    const RelationEntry* bank = table->banks[table->bank];
    EXPECT_STREQ(bank[0].name, "a");
    EXPECT_EQ(bank[0].role, 1);
    EXPECT_STREQ(bank[0].slaves[0], "b");
    EXPECT_STREQ(bank[1].name, "b");
    EXPECT_EQ(bank[1].role, -1);
    EXPECT_EQ(bank[2].name[0], '\0');

    // Indexes 2 to 255 add 254 cells, which with A and B makes the 256 allowed; the 257th is
    // refused.
    for (int i = 2; i < 256; ++i)
        ASSERT_NE(m_layout->CreateLocalVideo("L" + QString::number(i), 0, {}, {}, {}, -1), nullptr) << i;
    EXPECT_EQ(m_layout->GetLocalCellCount(), 256);
    EXPECT_EQ(m_layout->CreateLocalVideo("One Too Many", 0, {}, {}, {}, -1), nullptr);
}

TEST_F(Grid, AddAllMakesOneRemoteCellPerListedPortAndSkipsUnusablePieces) {
    // The fake camera host answers the camera-list request that Add All sends to the host named by
    // Maker\RemoteAccessHost.
    CamHostFake service;
    ASSERT_TRUE(service.Started());
    const std::string host = "127.0.0.1:" + std::to_string(service.Port());
    platform::CRegKey maker;
    ASSERT_EQ(maker.Create(HKEY_LOCAL_MACHINE, "Software\\Corvanta\\Gridvue\\Maker"), ERROR_SUCCESS);
    maker.SetValue("RemoteAccessHost", REG_SZ, host.c_str(), host.size() + 1);
    // The pieces between semicolons are ports; "a/b" is not a port and is skipped, so 8080 and
    // 8081 become x_8080 and x_8081.
    const std::string body = "CAMERA_LIST_PLAIN:8080;a/b;8081";
    std::string hex;
    // The script command takes the body in hex, two lowercase digits per byte, for example 'C'
    // (0x43) becomes "43".
    for (unsigned char c : body) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", c);
        hex += two;
    }
    ASSERT_TRUE(service.Command("script /camera_list_plain.php body " + hex));
    Start();
    platform::CMessageBoxRecorder boxes;
    // The account is the part after the slash; an account of blanks only gives an empty string.
    EXPECT_EQ(AccountInAddress("127.0.0.1/acct"), "acct");
    EXPECT_EQ(AccountInAddress("127.0.0.1/  "), "");
    bool created = false;
    EXPECT_TRUE(m_layout->AddAllCameras("x", "127.0.0.1/acct", "acct", "u", "p", &created));
    EXPECT_TRUE(created);
    EXPECT_EQ(Names(*m_layout), (std::vector<std::string>{"x_8080", "x_8081"}));
    EXPECT_EQ(static_cast<CBuddyWnd*>(m_layout->GetCell(1))->Port(), 8081);
    bool asked = false;
    // The list request must carry the account directory built from "acct".
    for (const std::string& line : service.Requests())
        asked =
            asked || line.find("camera_list_plain.php?account_dir=/var/www/html/VrelWeb/WebAccess/acct") !=
                         std::string::npos;
    EXPECT_TRUE(asked);
    // A good list raises no message box.
    EXPECT_TRUE(boxes.Records().empty());

    // The fake host's scripts are cleared and another body is scripted, which Add All rejects with
    // one box naming the host.
    ASSERT_TRUE(service.Command("clear"));
    ASSERT_TRUE(service.Command("script /camera_list_plain.php body 5355425343524950"));
    EXPECT_FALSE(m_layout->AddAllCameras("y", "127.0.0.1/acct", "acct", "u", "p", &created));
    ASSERT_EQ(boxes.Records().size(), 1u);
    EXPECT_EQ(boxes.Records()[0].text, "Unable to obtain camera list from 127.0.0.1- invalid response. Check "
                                       "that this subscription is active");
}

TEST_F(Grid, TheListPageAppliesRowsAndRemovesDeletedCamerasWithTheirRecords) {
    Store("keep", "Keep", 0, 0, {{"IP", "10.0.0.1"}, {"Comments", "old"}});
    Store("gone", "Gone", 0, 1, {{"IP", "10.0.0.2"}});
    Start();
    ASSERT_EQ(m_layout->GetCellCount(), 2);
    // The cell's id shows later whether the apply kept this cell or made a new one.
    const int keepId = m_layout->GetCell(0)->CellId();
    {
        // Cancel: the page is never applied; nothing changes.
        CRVideoListPage page(m_layout);
        page.OnInitDialog();
        page.Grid()->selectRow(1);
        platform::CMessageBoxRecorder boxes;
        boxes.SetAnswer(IDYES);
        page.OnDeleteKey();
        EXPECT_EQ(page.Grid()->rowCount(), 1);
    }
    EXPECT_EQ(m_layout->GetCellCount(), 2);

    CRVideoListPage page(m_layout);
    page.OnInitDialog();
    CMyGridCtrl* grid = page.Grid();
    ASSERT_EQ(grid->rowCount(), 2);
    // Names of existing rows cannot be edited on the page.
    EXPECT_TRUE(grid->IsReadOnly(0, CRVideoListPage::kName));
    grid->SetItemText(0, CRVideoListPage::kComments, "new comment");
    grid->selectRow(1);
    platform::CMessageBoxRecorder boxes;
    boxes.SetAnswer(IDYES);
    page.OnDeleteKey();
    ASSERT_EQ(boxes.Records().size(), 1u);
    EXPECT_EQ(boxes.Records()[0].caption, "Delete Camera");
    EXPECT_NE(boxes.Records()[0].text.find("<b><font color=blue>Gone</font></b>: Remote Camera<br>"),
              std::string::npos);
    // A new local row whose type was never chosen.
    const int row = page.AddRow(false);
    grid->SetItemText(row, CRVideoListPage::kName, "Porch");
    ASSERT_TRUE(page.ApplyList());
    EXPECT_EQ(Names(*m_layout), (std::vector<std::string>{"Keep", "Porch"}));
    // Changing only the comments keeps the same cell, so its id is unchanged.
    EXPECT_EQ(m_layout->GetCell(0)->CellId(), keepId); // comments only: the same cell
    EXPECT_EQ(m_layout->GetCell(0)->Comments(), "new comment");
    EXPECT_EQ(m_layout->GetCell(1)->CellType(), 1);
    // Applying the deletion also removes the deleted camera's record.
    EXPECT_FALSE(KeyExists("gone"));
}

TEST_F(Grid, TheListPageRefusesBadRowsAtTheirCells) {
    Start();
    CRVideoListPage page(m_layout);
    page.OnInitDialog();
    CMyGridCtrl* grid = page.Grid();
    // Two new rows with empty names: the duplicate check comes first.
    page.AddRow(false);
    page.AddRow(false);
    EXPECT_FALSE(page.ApplyList());
    EXPECT_EQ(page.LastHelpTip(),
              "<font color=red>INVALID INPUT</font><br><hr><br>Camera name is already on the "
              "list. Please use a different camera name.");
    grid->SetItemText(0, CRVideoListPage::kName, "One");
    grid->SetItemText(1, CRVideoListPage::kName, "Two");
    grid->SetItemText(1, CRVideoListPage::kType, "Remote");
    grid->SetItemText(1, CRVideoListPage::kAddress, "10.0.0.9");
    // The leading blank makes " 80" an invalid port.
    grid->SetItemText(1, CRVideoListPage::kPort, " 80");
    EXPECT_FALSE(page.ApplyList());
    EXPECT_EQ(page.LastHelpTip(),
              "<font color=red>INVALID INPUT</font><br><hr><br>This is not a valid port number.");
    // The rows before the bad one stay applied.
    EXPECT_EQ(Names(*m_layout), (std::vector<std::string>{"One"}));
    // The test expects 70000 to pass the port check and to be kept as given.
    grid->SetItemText(1, CRVideoListPage::kPort, "70000");
    EXPECT_TRUE(page.ApplyList());
    EXPECT_EQ(Names(*m_layout), (std::vector<std::string>{"One", "Two"}));
    EXPECT_EQ(static_cast<CBuddyWnd*>(m_layout->GetCell(1))->Port(), 70000);
}

TEST_F(Grid, RemotePasswordsNeverReachTheRegistryFileInTheClear) {
    Start();
    ASSERT_NE(m_layout->CreateRemoteVideo("Yard", "10.0.0.3", 80, "ann", "Pl41nT3xtSecret", {}, -1, false),
              nullptr);
    m_layout->SaveToRegistry();
    // The raw bytes of the registry file and of the file beside it with the "-wal" suffix are
    // searched for the clear password.
    std::ifstream file(platform::RegistryPath(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::string wal;
    std::ifstream walFile(platform::RegistryPath() + "-wal", std::ios::binary);
    wal.assign(std::istreambuf_iterator<char>(walFile), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.find("Pl41nT3xtSecret"), std::string::npos);
    EXPECT_EQ(wal.find("Pl41nT3xtSecret"), std::string::npos);
    // Reading the records back still yields the password, so it is stored in a form that reverts
    // to the clear text.
    const auto records = ReadCameraRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].password, "Pl41nT3xtSecret");
}

TEST_F(Grid, TheLocalCellsPasswordIsThePanelsSettingAndIsStoredSealed) {
    {
        platform::CRegKey settings;
        ASSERT_EQ(settings.Create(HKEY_LOCAL_MACHINE, "Software\\Corvanta\\Gridvue\\Settings"),
                  ERROR_SUCCESS);
        const std::string clear = "n3wL0cal";
        // The local camera password is first written in clear under Settings.
        settings.SetValue("LocalCameraPassword", REG_SZ, clear.c_str(), clear.size() + 1);
    }
    Start();
    EXPECT_EQ(m_layout->LocalCameraPassword(), "n3wL0cal");
    auto* cell = static_cast<CLocalVideoWnd*>(m_layout->CreateLocalVideo("Porch", 0, {}, {}, {}, -1));
    ASSERT_NE(cell, nullptr);
    // Every local cell talks to its camera as "console", using the panel's password.
    EXPECT_EQ(cell->Talk().m_password, "n3wL0cal");
    EXPECT_EQ(cell->Talk().m_userName, "console");
    // Closing the window and exiting the application rewrites the setting, now stored with the
    // "sealed-v1:" prefix and without the clear text.
    platform::SendMessage(m_app.MainWindow()->GetSafeHwnd(), WM_CLOSE, 1, 2);
    m_app.ExitInstance();
    platform::CRegKey settings;
    ASSERT_EQ(settings.Open(HKEY_LOCAL_MACHINE, "Software\\Corvanta\\Gridvue\\Settings"), ERROR_SUCCESS);
    DWORD type = 0;
    std::string stored;
    ASSERT_EQ(settings.QueryValue("LocalCameraPassword", type, stored), ERROR_SUCCESS);
    EXPECT_EQ(stored.find("n3wL0cal"), std::string::npos);
    // rfind with position 0 tests that the stored value starts with the prefix.
    EXPECT_EQ(stored.rfind("sealed-v1:", 0), 0u);
}

TEST(GridCells, CellsThatWentWithTheirWindowLeaveTheListAndAreNotFreedAgain) {
    // A layout attached to a bare window, with no panel around it.
    auto window = std::make_unique<QWidget>();
    CLayout layout(nullptr, platform::DataRoot());
    layout.Attach(window.get(), nullptr, nullptr);
    ASSERT_NE(layout.CreateRemoteVideo("One", "10.0.0.1", 80, {}, {}, {}, -1, false), nullptr);
    ASSERT_NE(layout.CreateLocalVideo("Two", 0, {}, {}, {}, -1), nullptr);
    // After removal one cell remains, still a child of the window.
    ASSERT_TRUE(layout.RemoveCell(0));
    EXPECT_EQ(layout.GetCellCount(), 1);
    // Deleting the window also deletes the remaining cell, which then leaves the layout's list;
    // the layout's own destruction must not free it again.
    window.reset();
    EXPECT_EQ(layout.GetCellCount(), 0);
}

TEST(GridCells, WhileTheLocalCamerasStopTheListStaysAsItIsUntilTheCleanUp) {
    auto window = std::make_unique<QWidget>();
    CLayout layout(nullptr, platform::DataRoot());
    layout.Attach(window.get(), nullptr, nullptr);
    ASSERT_NE(layout.CreateRemoteVideo("One", "10.0.0.1", 80, {}, {}, {}, -1, false), nullptr);
    ASSERT_NE(layout.CreateRemoteVideo("Two", "10.0.0.2", 80, {}, {}, {}, -1, false), nullptr);
    // From BeginStopping until CleanUpRLVideoArray, every call that would change the list refuses
    // or does nothing.
    layout.BeginStopping();
    // The stop thread walks the list: the user interface thread changes nothing in it meanwhile.
    EXPECT_TRUE(layout.IsStopping());
    EXPECT_FALSE(layout.RemoveCell(0));
    EXPECT_EQ(layout.CreateRemoteVideo("Three", "10.0.0.3", 80, {}, {}, {}, -1, false), nullptr);
    EXPECT_EQ(layout.CreateLocalVideo("Four", 0, {}, {}, {}, -1), nullptr);
    EXPECT_EQ(layout.ReplaceRemoteCell(0, "One", "10.0.0.9", 80, {}, {}, {}), nullptr);
    // LoadRecords returns -1 while stopping.
    EXPECT_EQ(layout.LoadRecords(), -1);
    layout.Rotate(1, TRUE);
    layout.MakePrimary(layout.GetCell(1)->CellId());
    EXPECT_EQ(Names(layout), (std::vector<std::string>{"One", "Two"}));
    // The shutdown's clean-up ends it.
    layout.CleanUpRLVideoArray();
    EXPECT_FALSE(layout.IsStopping());
    EXPECT_EQ(layout.GetCellCount(), 0);
    EXPECT_NE(layout.CreateRemoteVideo("Three", "10.0.0.3", 80, {}, {}, {}, -1, false), nullptr);
}

TEST(GridCellsDeathTest, ChangingTheListOffTheGuiThreadStopsTheProgramWhereChecksAreKept) {
#ifdef NDEBUG
    GTEST_SKIP() << "the optimised build keeps no checks";
#else
    // The threadsafe style runs the statement in a freshly started copy of the test binary, so the
    // thread started below is the only one besides the main thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto window = std::make_unique<QWidget>();
            CLayout layout(nullptr, platform::DataRoot());
            layout.Attach(window.get(), nullptr, nullptr);
            std::thread([&] { layout.Rotate(1, TRUE); }).join();
        },
        "precondition broken: CLayout: GUI thread only");
#endif
}

TEST(GridWidgets, PasswordCellMasksOnlyAfterAnEditAndTheGridLeavesDeleteToItsOwner) {
    CMyGridCtrl grid;
    grid.setColumnCount(2);
    grid.setRowCount(1);
    // The grid takes ownership of the cell through setItem.
    auto* cell = new CGridCellPassword;
    grid.setItem(0, 1, cell);
    // Text set through the grid becomes the password while the shown text stays empty.
    grid.SetItemText(0, 1, "secret");
    EXPECT_EQ(cell->text(), "");
    EXPECT_EQ(cell->GetPassword(), "secret");
    // An edit shows one star per character: "abcd" becomes "****".
    cell->setData(Qt::EditRole, QString("abcd"));
    EXPECT_EQ(cell->text(), "****");
    EXPECT_EQ(cell->GetPassword(), "abcd");

    QSignalSpy deleted(&grid, &CMyGridCtrl::deletePressed);
    grid.selectRow(0);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    // Delete only signals the owner once; the grid itself keeps the row.
    QCoreApplication::sendEvent(&grid, &press);
    EXPECT_EQ(deleted.count(), 1);
    EXPECT_EQ(grid.rowCount(), 1);

    CDialogSelectRowsCols rowsCols;
    // OK with no row count chosen is refused with a tip.
    rowsCols.OnOK();
    EXPECT_EQ(rowsCols.LastHelpTip(),
              "<font color=red>INVALID INPUT</font><br><hr><br>Please select the number of rows.");
    // The boxes hold counts from 1, so index 2 gives "3" and index 4 gives "5".
    rowsCols.RowsBox()->setCurrentIndex(2);
    rowsCols.ColsBox()->setCurrentIndex(4);
    rowsCols.OnOK();
    EXPECT_EQ(rowsCols.result(), QDialog::Accepted);
    EXPECT_EQ(rowsCols.m_rows, "3");
    EXPECT_EQ(rowsCols.m_cols, "5");
}

} // namespace
