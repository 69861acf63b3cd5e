// The guard tour, head and remote access pages over a recording host and its head client double.
#include "common/Thread.h"
#include "platform/MessageBox.h"
#include "settings/SettingsHardwareTiltrax.h"
#include "settings/SettingsRemoteAccess.h"
#include "settings/SettingsSurveillanceGuardTour.h"
#include "tests/settings/SettingsTestHost.h"
#include "tests/support/WaitFor.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHostAddress>
#include <QLabel>
#include <QRadioButton>
#include <QTcpServer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace corvanta::test;

namespace {

// Item texts of the combo box in row order, so a test can compare the whole list at once.
std::vector<std::string> Entries(QComboBox* list) {
    std::vector<std::string> texts;
    for (int i = 0; i < list->count(); ++i)
        texts.push_back(list->itemText(i).toStdString());
    return texts;
}

// Current text of combo box 303, the list the Tiltrax page fills with heads.
std::string Selected(CSettingsHardwareTiltrax* page) {
    return page->Control<QComboBox>(303)->currentText().toStdString();
}

// Chooses the first row whose text starts with prefix. A missing row is recorded with ADD_FAILURE,
// which does not stop the test, so the checks that follow still run.
void SelectEntry(QComboBox* list, const QString& prefix) {
    for (int i = 0; i < list->count(); ++i)
        if (list->itemText(i).startsWith(prefix)) {
            Choose(list, i);
            return;
        }
    ADD_FAILURE() << "no entry " << prefix.toStdString();
}

// rfind(prefix, 0) == 0 tests whether a call starts with prefix, and the bool adds 1 or 0. For
// example, "move_by 1,1" counts for "move_by" and "use move_by" does not.
std::size_t Count(const std::vector<std::string>& calls, const std::string& prefix) {
    std::size_t n = 0;
    for (const std::string& call : calls)
        n += call.rfind(prefix, 0) == 0;
    return n;
}

} // namespace

// ---- guard tour

TEST(GuardTourPage, ShowsTheTourAddressesOfThePort) {
    // Port 80 drops ":80" from both addresses, while 9000 keeps ":9000". The button then hands the
    // local address to the host as a "tuner" call.
    const struct {
        DWORD port;
        const char* remote;
        const char* local;
    } cases[] = {
        {80, "http://10.0.0.5/", "http://127.0.0.1/tunerLogin.php3?whichPage=/Tuner/TrkViewpoints.php3"},
        {9000, "http://10.0.0.5:9000/",
         "http://127.0.0.1:9000/tunerLogin.php3?whichPage=/Tuner/TrkViewpoints.php3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        RecordingHost host;
        host.root.SetDWord("HttpSvr\\Port", c.port, 0);
        SheetUnderTest s(host);
        auto* page = s.Select<CSettingsSurveillanceGuardTour>("Guard Tour");
        ASSERT_TRUE(page);
        EXPECT_EQ(page->Control<QLineEdit>(1531)->text().toStdString(), c.remote);
        EXPECT_EQ(page->Control<QLineEdit>(1532)->text().toStdString(), c.local);
        QTest::mouseClick(page->Control<QPushButton>(1530), Qt::LeftButton);
        EXPECT_EQ(host.Take(), std::vector<std::string>{std::string("tuner ") + c.local});
    }
}

// homeShown is false only for the exact text "viewpoint". "Viewpoint" differs in case and, like
// "home", leaves radio 1529 checked.
TEST(GuardTourPage, StoresWhatTheUserSet) {
    const struct {
        const char* storedType;
        bool homeShown;
    } cases[] = {{"viewpoint", false}, {"Viewpoint", true}, {"home", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.storedType);
        RecordingHost host;
        host.root.SetString("Surveillance\\GuardTour\\MotionType", c.storedType, 0);
        host.root.SetDWord("Surveillance\\GuardTour\\Enable", 1, 0);
        SheetUnderTest s(host);
        auto* page = s.Select<CSettingsSurveillanceGuardTour>("Guard Tour");
        EXPECT_EQ(page->Control<QRadioButton>(1529)->isChecked(), c.homeShown);
        EXPECT_EQ(page->Control<QWidget>(1526)->isEnabled(), true);
        // Home, speed 12 (not range-checked), time-out 3, then the move switched off.
        page->Control<QRadioButton>(1529)->click();
        // Choosing radio 1529 disables control 1376.
        EXPECT_FALSE(page->Control<QWidget>(1376)->isEnabled());
        Type(page->Control<QLineEdit>(1526), "12");
        Type(page->Control<QLineEdit>(1527), "3");
        // This click toggles the stored Enable of 1 to off, which disables 1527. The speed and
        // time-out typed before are still stored below.
        page->Control<QCheckBox>(1525)->click();
        EXPECT_FALSE(page->Control<QWidget>(1527)->isEnabled());
        // ApplyOn reports whether the sheet's Apply is enabled, so the edits marked the page
        // modified.
        EXPECT_TRUE(s.ApplyOn());
        s.sheet.PressOk();
        EXPECT_EQ(host.root.GetDWord("Surveillance\\GuardTour\\Enable"), 0u);
        EXPECT_EQ(host.root.GetDWord("Surveillance\\GuardTour\\MotionSpeed"), 12u);
        EXPECT_EQ(host.root.GetDWord("Surveillance\\GuardTour\\StillnessTimeout"), 3u);
        EXPECT_EQ(host.root.GetString("Surveillance\\GuardTour\\MotionType"), "home");
    }
}

// Each text is refused: letters, empty text, digits with a trailing letter, and a number too large
// for the field.
TEST(GuardTourPage, TextThatIsNoIntegerKeepsThePage) {
    for (const char* text : {"abc", "", "3s", "99999999999"}) {
        SCOPED_TRACE(text);
        RecordingHost host;
        SheetUnderTest s(host);
        auto* page = s.Select<CSettingsSurveillanceGuardTour>("Guard Tour");
        page->Control<QLineEdit>(1527)->setText(text);
        platform::CMessageBoxRecorder boxes;
        // OK runs the page's check, which shows one box and keeps this page active.
        // StillnessTimeout keeps the 20 it held before, so nothing was written.
        s.sheet.PressOk();
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Please enter an integer."});
        EXPECT_EQ(s.sheet.GetActivePage(), page);
        EXPECT_EQ(host.root.GetDWord("Surveillance\\GuardTour\\StillnessTimeout"), 20u);
    }
}

// ---- head

TEST(HeadPage, ListsTheHeadsOfTheService) {
    RecordingHost host;
    host.head.Plug(0, "Tiltrax Eye", "2.1");
    host.head.Plug(3, "Tiltrax Pro", "3.0");
    // Head 5 has only a version string and no extended name, so it appears in neither the field
    // nor the list.
    host.head.heads[5] = "version=1.0"; // no extended name: not listed
    host.head.inUse = 3;
    SheetUnderTest s(host);
    auto* page = s.Select<CSettingsHardwareTiltrax>("Tiltrax");
    ASSERT_TRUE(page);
    // Field 300 shows the head in use without the " Ok" suffix that the list rows carry.
    EXPECT_EQ(page->Control<QLineEdit>(300)->text().toStdString(), "Plug_3. Tiltrax Pro (3.0)");
    EXPECT_EQ(Entries(page->Control<QComboBox>(303)),
              (std::vector<std::string>{"No Tiltrax", "Plug_0. Tiltrax Eye (2.1) Ok",
                                        "Plug_3. Tiltrax Pro (3.0) Ok"}));
    EXPECT_EQ(Selected(page), "Plug_3. Tiltrax Pro (3.0) Ok");
    // The page registers its own window id with the head double, which keeps it in windows[1]. The
    // closing test checks that this entry is cleared.
    EXPECT_EQ(host.head.windows[1].first, page->GetWindowId());

    // Without a head at all: only "No Tiltrax", and Test stays off.
    RecordingHost none;
    SheetUnderTest t(none);
    auto* empty = t.Select<CSettingsHardwareTiltrax>("Tiltrax");
    EXPECT_EQ(empty->Control<QLineEdit>(300)->text().toStdString(), "No Tiltrax");
    EXPECT_EQ(Entries(empty->Control<QComboBox>(303)), std::vector<std::string>{"No Tiltrax"});
    // Test (1047) stays disabled when only "No Tiltrax" exists, and choosing that row keeps it so.
    EXPECT_FALSE(empty->Control<QWidget>(1047)->isEnabled());
    Choose(empty->Control<QComboBox>(303), 0);
    EXPECT_FALSE(empty->Control<QWidget>(1047)->isEnabled());
}

TEST(HeadPage, TestMovesTheHeadRoundTheSquareAndASelectionChangeEndsIt) {
    RecordingHost host;
    // Plug with no name and version gives "Tiltrax Eye (2.1)", as the row texts in the
    // notification test show.
    host.head.Plug(0);
    host.head.Plug(3);
    host.head.inUse = 0;
    SheetUnderTest s(host);
    auto* page = s.Select<CSettingsHardwareTiltrax>("Tiltrax");
    SelectEntry(page->Control<QComboBox>(303), "Plug_3");
    auto* test = page->Control<QPushButton>(1047);
    ASSERT_TRUE(test->isEnabled());
    QTest::mouseClick(test, Qt::LeftButton);
    // Starting the test switches the head in use to the selected one and relabels the button
    // "&Stop".
    EXPECT_EQ(test->text(), "&Stop");
    EXPECT_EQ(host.head.inUse, 3);
    // Four ticks: the four corners, whatever step an earlier test stopped at.
    QTRY_VERIFY_WITH_TIMEOUT(Count(host.head.calls, "move_by") >= 4, 60000);
    std::vector<std::string> moves;
    // Only the first four move_by calls are kept, so a fifth tick before Take cannot spoil the
    // comparison.
    for (const std::string& call : host.head.Take())
        if (call.rfind("move_by", 0) == 0 && moves.size() < 4)
            moves.push_back(call);
    // Sorting makes the check independent of the corner the square starts from. Each move is ±1000
    // on both axes.
    std::sort(moves.begin(), moves.end());
    EXPECT_EQ(moves, (std::vector<std::string>{
                         "move_by -1000.000000,-1000.000000", "move_by -1000.000000,1000.000000",
                         "move_by 1000.000000,-1000.000000", "move_by 1000.000000,1000.000000"}));
    // Another selection ends the test: the head home and the head in use back.
    SelectEntry(page->Control<QComboBox>(303), "Plug_0");
    // Ending the test sends exactly these two calls, in order: first the head returns to 0,0, then
    // head 0, in use before, is restored.
    EXPECT_EQ(host.head.Take(), (std::vector<std::string>{"move_to 0.000000,0.000000", "use 0"}));
    EXPECT_FALSE(page->IsTestRunning());
    EXPECT_EQ(test->text(), "&Test");
    // Any tick that still fired during this wait would show up as a move_by in the next Take.
    QTest::qWait(1200); // no tick follows
    EXPECT_EQ(Count(host.head.Take(), "move_by"), 0u);
}

TEST(HeadPage, TwoTestsContinueTheSquare) {
    RecordingHost host;
    host.head.Plug(3);
    SheetUnderTest s(host);
    auto* page = s.Select<CSettingsHardwareTiltrax>("Tiltrax");
    SelectEntry(page->Control<QComboBox>(303), "Plug_3");
    QTest::mouseClick(page->Control<QPushButton>(1047), Qt::LeftButton);
    // OnTestTimer is called directly, so each run makes at least one move without waiting for the
    // timer.
    page->OnTestTimer();
    QTest::mouseClick(page->Control<QPushButton>(1047), Qt::LeftButton); // stop
    QTest::mouseClick(page->Control<QPushButton>(1047), Qt::LeftButton);
    page->OnTestTimer();
    QTest::mouseClick(page->Control<QPushButton>(1047), Qt::LeftButton);
    std::vector<std::string> moves;
    for (const std::string& call : host.head.Take())
        if (call.rfind("move_by", 0) == 0)
            moves.push_back(call);
    // Only the last two moves are compared, because timer ticks may add moves beyond the two
    // forced ones.
    ASSERT_GE(moves.size(), 2u);
    // Consecutive corners of the square differ in exactly one axis.
    const std::vector<std::string> square = {
        "move_by -1000.000000,-1000.000000", "move_by -1000.000000,1000.000000",
        "move_by 1000.000000,1000.000000", "move_by 1000.000000,-1000.000000"};
    // The square lists the corners in the order the test walks them. If the second-to-last move is
    // found at index i, the last one must be at (i + 1) % 4, so the second run went on from where
    // the first one stopped.
    const auto first = std::find(square.begin(), square.end(), moves[moves.size() - 2]);
    ASSERT_NE(first, square.end());
    // Example: the second-to-last move is "1000,-1000" at index 3, so the last must be square[(3 +
    // 1) % 4], that is "-1000,-1000".
    EXPECT_EQ(moves.back(), square[static_cast<std::size_t>(first - square.begin() + 1) % 4]);
}

TEST(HeadPage, FollowsTheServicesNotifications) {
    RecordingHost host;
    host.head.Plug(0);
    host.head.Plug(3);
    host.head.inUse = 3;
    SheetUnderTest s(host);
    auto* page = s.Select<CSettingsHardwareTiltrax>("Tiltrax");
    auto* list = page->Control<QComboBox>(303);
    // The selected head unplugged: its entry goes, "No Tiltrax" is selected.
    host.head.Notify(HEAD_DEVICE_REMOVED, 3);
    // QTRY polls and processes events until the count matches, since notifications reach the list
    // through the event loop rather than within Notify. Three rows become two.
    QTRY_COMPARE_WITH_TIMEOUT(list->count(), 2, 30000);
    EXPECT_EQ(Selected(page), "No Tiltrax");
    // Plugged again: listed without "Ok", selected as the head in use.
    host.head.Notify(HEAD_DEVICE_INITIALIZED, 3);
    QTRY_COMPARE_WITH_TIMEOUT(list->count(), 3, 30000);
    // Head 3 is still the head in use, so it is selected again on its return.
    EXPECT_EQ(Selected(page), "Plug_3. Tiltrax Eye (2.1)");
    // A head without an extended name: an empty first entry, and "No Tiltrax" chosen.
    host.head.heads[7] = "version=1.0";
    host.head.Notify(HEAD_DEVICE_INITIALIZED, 7);
    QTRY_COMPARE_WITH_TIMEOUT(list->count(), 4, 30000);
    EXPECT_EQ(list->itemText(0), "");
    EXPECT_EQ(Selected(page), "No Tiltrax");
    // Other statuses, and a listed head initialised again, change nothing.
    for (int status : {0, 1, 3, 4})
        host.head.Notify(status, 9);
    host.head.Notify(HEAD_DEVICE_INITIALIZED, 0);
    host.head.Notify(HEAD_DEVICE_REMOVED, -1);
    // Waiting and processing events lets any queued notification arrive before the count is read.
    // A change would show as a count other than 4.
    QTest::qWait(200);
    QCoreApplication::processEvents();
    EXPECT_EQ(list->count(), 4);
}

TEST(HeadPage, RefusedHeadsAndApply) {
    RecordingHost host;
    host.head.Plug(0);
    host.head.Plug(3);
    host.head.inUse = 0;
    // Opening head 3 fails. -1 is also refused, yet applying "No Tiltrax" below still succeeds
    // without a box.
    host.head.refused = {3, -1};
    SheetUnderTest s(host);
    auto* page = s.Select<CSettingsHardwareTiltrax>("Tiltrax");
    auto* list = page->Control<QComboBox>(303);
    SelectEntry(list, "Plug_3");
    platform::CMessageBoxRecorder boxes;
    QTest::mouseClick(page->Control<QPushButton>(1047), Qt::LeftButton);
    // A refused open shows one box, falls back to "No Tiltrax" and starts no test.
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Failed to open the selected Tiltrax!"});
    EXPECT_EQ(Selected(page), "No Tiltrax");
    EXPECT_FALSE(page->IsTestRunning());
    // Apply of a refused head fails; "No Tiltrax" is applied without a message.
    SelectEntry(list, "Plug_3");
    // OnApply returns false for the refused head, shows the same box again (two in all) and falls
    // back to "No Tiltrax".
    EXPECT_FALSE(page->OnApply());
    EXPECT_EQ(boxes.Texts().size(), 2u);
    EXPECT_EQ(Selected(page), "No Tiltrax");
    // With "No Tiltrax" selected, the next apply succeeds, shows no new box and updates field 300.
    EXPECT_TRUE(page->OnApply());
    EXPECT_EQ(boxes.Texts().size(), 2u);
    EXPECT_EQ(page->Control<QLineEdit>(300)->text().toStdString(), "No Tiltrax");
    // A head that works is applied and shown.
    host.head.refused.clear();
    SelectEntry(list, "Plug_3");
    // Clears the calls recorded so far, so the next Take holds only what this apply sends.
    host.head.Take();
    EXPECT_TRUE(page->OnApply());
    EXPECT_EQ(host.head.Take(), std::vector<std::string>{"use 3"});
    EXPECT_EQ(host.head.inUse, 3);
    EXPECT_EQ(page->Control<QLineEdit>(300)->text().toStdString(), "Plug_3. Tiltrax Eye (2.1)");
}

TEST(HeadPage, CancelDuringATestAndClosingFreeTheHead) {
    RecordingHost host;
    host.head.Plug(0);
    host.head.Plug(3);
    host.head.inUse = 0;
    {
        SheetUnderTest s(host);
        auto* page = s.Select<CSettingsHardwareTiltrax>("Tiltrax");
        SelectEntry(page->Control<QComboBox>(303), "Plug_3");
        QTest::mouseClick(page->Control<QPushButton>(1047), Qt::LeftButton);
        host.head.Take();
        // Cancel while a test runs sends the same home move and head restore as a selection change
        // does.
        s.sheet.PressCancel();
        EXPECT_EQ(host.head.Take(), (std::vector<std::string>{"move_to 0.000000,0.000000", "use 0"}));
        EXPECT_NE(host.head.windows[1].first, 0);
    }
    // Once the sheet is destroyed at the end of the block, the page's window entry in the head
    // double is reset to 0.
    EXPECT_EQ(host.head.windows[1].first, 0);
}

// ---- remote access

TEST(RemoteAccessPage, ReadsAPortAsANumberFrom1To65534) {
    const struct {
        const char* text;
        int port;
    } cases[] = {{"9010", 9010},   {"09000", 9000},
                 {" 9000 ", 9000}, {"1", 1},
                 {"65534", 65534}, {"65535", 0},
                 {"70000", 0},     {"0", 0},
                 {"abc", 0},       {"", 0},
                 {"-1", 0},        {"90 00", 0},
                 {"9000x", 0},     {"99999999999999999999", 0}};
    // ParsePortText accepts leading zeros and surrounding spaces. It returns 0 for refused text:
    // 0, 65535 and above, a sign, an inner space, trailing letters, and digits that overflow.
    for (const auto& c : cases)
        EXPECT_EQ(ParsePortText(c.text), c.port) << c.text;
}

TEST(RemoteAccessPage, RemovesOnlyTheOldPortsEntry) {
    const struct {
        const char* list;
        int port;
        const char* left;
    } cases[] = {
        {"9000,9020,", 9000, "9020,"},   {",9000,9020", 9000, ",9020"}, {"9000,9010,9020", 9010, "9000,9020"},
        {"19000,9000,", 9000, "19000,"}, {"09000,9020", 9000, "9020"},  {"", 9000, ""},
        {"9020,", 9000, "9020,"},
    };
    // RemovePortEntry compares entries as numbers. "09000" matches 9000 and "19000" does not. It
    // takes the matching entry and one comma, so ",9000,9020" keeps its leading comma. A list
    // without the port, or an empty one, is returned unchanged.
    for (const auto& c : cases)
        EXPECT_EQ(RemovePortEntry(c.list, c.port), c.left) << c.list;
}

TEST(RemoteAccessPage, ABadPortIsRefusedOnLeavingAndAtApply) {
    for (const char* text : {"0", "65535", "abc", "70000"}) {
        SCOPED_TRACE(text);
        RecordingHost host;
        SheetUnderTest s(host);
        auto* page = s.Select<CSettingsRemoteAccess>("Remote Access");
        ASSERT_TRUE(page);
        page->Control<QComboBox>(1540)->setEditText(text);
        platform::CMessageBoxRecorder boxes;
        // Apply and OK each refuse the port, which makes two boxes. Focus goes back to combo box
        // 1540, both stored ports keep 9000 and 9001, and the host records no call.
        s.sheet.PressApply();
        s.sheet.PressOk();
        const auto records = boxes.Records();
        ASSERT_EQ(records.size(), 2u);
        for (const auto& box : records) {
            EXPECT_EQ(box.text, "Please enter a port from 1 to 65534.");
            EXPECT_EQ(box.caption, "Error");
        }
        EXPECT_EQ(page->window()->focusWidget(), page->Control<QComboBox>(1540));
        EXPECT_EQ(host.root.GetDWord("HttpSvr\\Port"), 9000u);
        EXPECT_EQ(host.root.GetDWord("PHPSocket\\Port"), 9001u);
        EXPECT_TRUE(host.Take().empty());
    }
}

TEST(RemoteAccessPage, ANewPortRestartsTheServersAndLeavesTheListsInOrder) {
    RecordingHost host;
    host.root.SetString("HttpSvr\\PortsUsed", "9000,9020,", 0);
    host.root.SetString("PHPSocket\\PortsUsed", "9001,9021,", 0);
    SheetUnderTest s(host);
    auto* page = s.Select<CSettingsRemoteAccess>("Remote Access");
    auto* box = page->Control<QComboBox>(1540);
    // Button 286 is enabled only while the edited text reads as a port other than the stored one.
    // "09010" below reads as 9010 and disables it again.
    EXPECT_FALSE(page->Control<QWidget>(286)->isEnabled());
    box->setEditText("9010");
    EXPECT_TRUE(page->Control<QWidget>(286)->isEnabled());
    EXPECT_TRUE(s.ApplyOn());
    s.sheet.PressApply();
    EXPECT_EQ(host.root.GetDWord("HttpSvr\\Port"), 9010u);
    // The second server's port follows the first: 9010 gives 9011.
    EXPECT_EQ(host.root.GetDWord("PHPSocket\\Port"), 9011u);
    // One "servers" call restarts both servers. Then 9000 is removed from the first list and 9001
    // from the second, while 9020 and 9021 stay.
    EXPECT_EQ(host.Take(), std::vector<std::string>{"servers"});
    EXPECT_EQ(host.root.GetString("HttpSvr\\PortsUsed"), "9020,");
    EXPECT_EQ(host.root.GetString("PHPSocket\\PortsUsed"), "9021,");
    EXPECT_NE(page->GetFreeAddress().find("port=9010&"), std::string::npos);
    // The same port with a leading zero is no change: no restart, nothing removed.
    box->setEditText("09010");
    EXPECT_FALSE(page->Control<QWidget>(286)->isEnabled());
    s.sheet.PressApply();
    EXPECT_TRUE(host.Take().empty());
    EXPECT_EQ(host.root.GetString("HttpSvr\\PortsUsed"), "9020,");
}

// A port the servers cannot move to after all (taken since the check) is refused as a taken one:
// nothing of the move is done, and the page stays modified until a port serves.
TEST(RemoteAccessPage, APortTheServersCannotMoveToIsRefused) {
    RecordingHost host;
    host.root.SetString("HttpSvr\\PortsUsed", "9000,", 0);
    // serversStayOn keeps the double's servers on 9000, so moving them fails.
    host.serversStayOn = 9000;
    SheetUnderTest s(host);
    auto* page = s.Select<CSettingsRemoteAccess>("Remote Access");
    page->Control<QComboBox>(1540)->setEditText("9010");
    platform::CMessageBoxRecorder boxes;
    s.sheet.PressApply();
    s.sheet.PressOk();
    // Apply and OK each try the move once, so there are two "servers" calls and two boxes. The
    // sheet stays open.
    EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"Port is NOT available.", "Port is NOT available."}));
    const auto calls = host.Take(); // OK applies the other pages too
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "servers"), 2);
    EXPECT_TRUE(s.sheet.isVisible());
    EXPECT_TRUE(s.ApplyOn());
    // The refused move writes nothing: the port, the ports list and the address still hold 9000.
    EXPECT_EQ(host.root.GetDWord("HttpSvr\\Port"), 9000u);
    EXPECT_EQ(host.root.GetString("HttpSvr\\PortsUsed"), "9000,");
    EXPECT_NE(page->GetFreeAddress().find("port=9000&"), std::string::npos);
    host.serversStayOn = 0;
    s.sheet.PressApply();
    EXPECT_FALSE(s.ApplyOn());
    // Once the servers can move, the next apply stores 9010, removes 9000 from the list and turns
    // Apply off.
    EXPECT_EQ(host.root.GetDWord("HttpSvr\\Port"), 9010u);
    EXPECT_EQ(host.root.GetString("HttpSvr\\PortsUsed"), "");
}

// Another camera of this process lists 200 ports from its own thread while the page changes the port
// 20 times: the page's edit and the servers' listing both run under the port mutex, so no entry of
// either is lost and only the port last applied of the page's stays.
TEST(RemoteAccessPage, PortChangesLoseNoEntryOfACameraListingAtTheSameTime) {
    RecordingHost host;
    // listPorts makes each server restart list its new port through the same list that the thread
    // below writes.
    host.listPorts = true;
    host.root.SetString("HttpSvr\\PortsUsed", "9000,", 0);
    SheetUnderTest s(host);
    auto* page = s.Select<CSettingsRemoteAccess>("Remote Access");
    ASSERT_TRUE(page);
    constexpr int kChanges = 20, kPerChange = 10;
    // applying holds the index of the change the page is about to apply, starting at -1. The
    // thread waits on it so each batch of 10 overlaps one apply.
    std::atomic<int> applying{-1};
    std::atomic<int> refused{0};
    std::thread other([&] {
        for (int change = 0; change < kChanges; ++change) {
            // Each batch goes while the page applies a change (bounded, should the page stall).
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (applying < change && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            for (int i = 0; i < kPerChange; ++i)
                refused +=
                    ListUsedPort(host.root, "HttpSvr\\PortsUsed", 100 + change * kPerChange + i) ? 0 : 1;
        }
    });
    for (int change = 0; change < kChanges; ++change) {
        page->Control<QComboBox>(1540)->setEditText(QString::number(9010 + 10 * change));
        // applying is set before PressApply, so the thread's batch can run while this apply edits
        // the list.
        applying = change;
        s.sheet.PressApply();
    }
    other.join();
    EXPECT_EQ(refused, 0);
    std::vector<int> listed = ParsePortList(host.root.GetString("HttpSvr\\PortsUsed"));
    // The closing "," of the list reads as an entry 0.
    listed.erase(std::remove(listed.begin(), listed.end(), 0), listed.end());
    std::sort(listed.begin(), listed.end());
    std::vector<int> expected;
    for (int port = 100; port < 100 + kChanges * kPerChange; ++port)
        expected.push_back(port);
    // Each change removes the port of the change before it, so only the last one stays: 9010 + 10
    // × 19 = 9200. Sorted, it follows ports 100 to 299.
    expected.push_back(9010 + 10 * (kChanges - 1));
    EXPECT_EQ(listed, expected);
}

TEST(RemoteAccessPage, ATakenPortIsReportedAndRefusedOnLeaving) {
    QTcpServer listener;
    // Port 0 lets the system choose a free port, which the listener then holds, so the page's
    // check must report it taken.
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    const QString taken = QString::number(listener.serverPort());
    RecordingHost host;
    SheetUnderTest s(host);
    auto* page = s.Select<CSettingsRemoteAccess>("Remote Access");
    page->Control<QComboBox>(1540)->setEditText(taken);
    platform::CMessageBoxRecorder boxes;
    // The check button's box carries the caption "Success" even for a taken port. Leaving the page
    // runs the check again, shows a second box captioned "Error", and keeps this page active.
    QTest::mouseClick(page->Control<QPushButton>(286), Qt::LeftButton);
    s.Select("Skeyra Live Cams");
    const auto records = boxes.Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].text, "Port is NOT available.");
    EXPECT_EQ(records[0].caption, "Success");
    EXPECT_EQ(records[1].text, "Port is NOT available.");
    EXPECT_EQ(records[1].caption, "Error");
    // Both are the sheet's boxes, shown above it.
    for (const auto& record : records)
        EXPECT_EQ(platform::WindowObject(record.owner), &s.sheet);
    EXPECT_EQ(s.sheet.GetActivePage(), page);
    // A free port passes the check.
    listener.close();
    QTest::mouseClick(page->Control<QPushButton>(286), Qt::LeftButton);
    // With the listener closed, the same port passes the check.
    EXPECT_EQ(boxes.Records().back().text, "Port is available.");
}

TEST(RemoteAccessPage, TheFreeAddressAndTheListingReport) {
    RecordingHost host;
    SheetUnderTest s(host);
    auto* page = s.Select<CSettingsRemoteAccess>("Remote Access");
    const std::string address = "http://maker.test/gridvue.php?port=9000&id=0123ABCD456789ABCDEF0123456789AB";
    EXPECT_EQ(page->GetFreeAddress(), address);
    // The label text holds two "&amp;" sequences for the single "&" of the address.
    EXPECT_EQ(page->Control<QLabel>(1537)->text().count("&amp;"), 2); // shown with one "&"
    QTest::mouseClick(page->Control<QPushButton>(1541), Qt::LeftButton);
    // Copy (1541) puts the raw address on the clipboard, with no escaping.
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), address);
    EXPECT_FALSE(page->Control<QWidget>(1537)->isEnabled());
    EXPECT_FALSE(page->Control<QWidget>(1538)->isEnabled());
    // Listing switched on reports once; applying again without a change does not.
    page->Control<QCheckBox>(1535)->click();
    EXPECT_TRUE(page->Control<QWidget>(1537)->isEnabled());
    // The first apply after switching listing on records one "listing check", and the second apply
    // has no change to report.
    s.sheet.PressApply();
    EXPECT_EQ(host.Take(), std::vector<std::string>{"listing check"});
    s.sheet.PressApply();
    EXPECT_TRUE(host.Take().empty());
    EXPECT_EQ(host.root.GetDWord("HttpSvr\\Listed"), 1u);
    // Guests off by default; the control flag is stored as chosen.
    page->Control<QCheckBox>(1536)->click();
    page->Control<QRadioButton>(1539)->click();
    page->Control<QCheckBox>(1536)->click();
    s.sheet.PressApply();
    EXPECT_EQ(host.root.GetDWord("HttpSvr\\AllowGuests"), 0u);
    EXPECT_EQ(host.root.GetDWord("HttpSvr\\AllowMove"), 1u);

    // A 31-character identifier: the reinstall box, no address.
    RecordingHost shortId;
    shortId.installationId = "{0123ABCD-4567-89AB-CDEF-0123456789A}";
    // The recorder exists before the sheet is built, because the box appears as soon as the page
    // is created.
    platform::CMessageBoxRecorder boxes;
    SheetUnderTest t(shortId);
    auto* other = t.Select<CSettingsRemoteAccess>("Remote Access");
    EXPECT_EQ(other->GetFreeAddress(), "");
    EXPECT_EQ(boxes.Texts(),
              std::vector<std::string>{"Cannot read online settings!\nYou may need to reinstall Gridvue."});
}

// The camera window as the port worker meets it when the settings close just before the camera
// ends: its first proposal is slow (a registry read held up), and the proposal reads the window's
// own settings, as the window's does.
class SlowProposalHost : public RecordingHost {
public:
    // Outlives the host: the worker reports through it after the window may have gone.
    struct Calls {
        // Set by the first FindFreePort when it starts sleeping. The test waits on it before
        // closing the sheet.
        std::atomic<bool> entered{false};
        // Set after every proposal returns. The test waits on it after the host is destroyed.
        std::atomic<bool> left{false};
    };

    int FindFreePort(int previous) override {
        // A local copy of the shared pointer keeps Calls alive for this call, even if the host is
        // destroyed meanwhile.
        const std::shared_ptr<Calls> calls = m_calls;
        // exchange returns the old value, so only the first proposal sleeps, for three times
        // CThread::KILL_WAIT_MS. Later proposals run at normal speed.
        if (!calls->entered.exchange(true))
            std::this_thread::sleep_for(std::chrono::milliseconds(3 * CThread::KILL_WAIT_MS));
        const int port = RecordingHost::FindFreePort(previous);
        calls->left = true;
        return port;
    }
    std::shared_ptr<Calls> GetCalls() const { return m_calls; }

private:
    std::shared_ptr<Calls> m_calls = std::make_shared<Calls>();
};

TEST(RemoteAccessPage, ClosingTheSettingsWhileAProposalRunsLeavesTheWindowUntouchedOnceClosed) {
    auto host = std::make_unique<SlowProposalHost>();
    const std::shared_ptr<SlowProposalHost::Calls> calls = host->GetCalls();
    auto s = std::make_unique<SheetUnderTest>(*host);
    ASSERT_TRUE(s->Select<CSettingsRemoteAccess>("Remote Access"));
    // Waits until the proposal is inside its sleep, so the close below happens while it runs.
    ASSERT_TRUE(WaitFor([&] { return calls->entered.load(); }, 30000));
    // The sheet closes (its pages go with it) and the window ends, while the proposal still runs.
    s.reset();
    host.reset();
    // Whatever the worker still does must not reach the window that is gone (the sanitizer build
    // reports any read of it).
    EXPECT_TRUE(WaitFor([&] { return calls->left.load(); }, 30000));
}

TEST(RemoteAccessPage, TheWorkerProposesFreePorts) {
    RecordingHost host;
    SheetUnderTest s(host);
    auto* page = s.Select<CSettingsRemoteAccess>("Remote Access");
    // The page's worker fills the list in the background. QTRY keeps processing events until label
    // 1542 reports it done, for up to a minute.
    QTRY_COMPARE_WITH_TIMEOUT(page->Control<QLabel>(1542)->text(), QString("List populated."), 60000);
    EXPECT_GE(page->Control<QComboBox>(1540)->count(), 2);
    // The proposals add rows without changing the current text from the stored 9000.
    EXPECT_EQ(page->Control<QComboBox>(1540)->currentText(), "9000");
}
