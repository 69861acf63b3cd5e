// The panel link of the main window in this process: the records the cell sends and what they do,
// the records the camera refuses, the rights request with the two events, and the focus notice.
#include "camera/LumivueWnd.h"
#include "camera/RegisteredMessages.h"
#include "camera/Relations.h"
#include "platform/MessageRecorder.h"
#include "platform/NamedEvent.h"
#include "platform/NamedMapping.h"
#include "platform/NamedMutex.h"
#include "settings/SettingsTreePropSheet.h"
#include "tests/camera/MainWindowFixture.h"

#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

using namespace corvanta::test;

namespace {

constexpr const char* kGranted = "F58F50E1-76DA-4b0b-9FE7-8E235AA287EE";
constexpr const char* kRefused = "F58F50E1-76DA-4b0b-8FE7-8E235AA287EE";

class PanelLinkTest : public MainWindowFixture {
protected:
    void SetUp() override {
        ASSERT_EQ(granted.Create(kGranted, true, false), ERROR_SUCCESS);
        ASSERT_EQ(refused.Create(kRefused, true, false), ERROR_SUCCESS);
    }
    std::size_t SheetRuns() { return CSettingsTreePropSheet::Requests().size(); }
    bool IsSet(platform::CNamedEvent& event) { return event.Wait(0) == WAIT_OBJECT_0; }
    // The cell answers 100 to a rights request and then does `then` from its event loop, as the
    // panel's main window answers the request it posted to itself.
    void AnswerRights(std::function<void()> then) {
        cell.handler = [then](const PanelRecord& record) -> LRESULT {
            if (record.code != CTransparentWnd::kPanelRights)
                return 1;
            if (then)
                QTimer::singleShot(0, then);
            return 100;
        };
    }

    platform::CNamedEvent granted;
    platform::CNamedEvent refused;
};

} // namespace

TEST_F(PanelLinkTest, RecordsThatAreNotTheCellsAreRefusedAndDoNothing) {
    PrepareCamera("cam1", port);
    // A stop sent while the window is still being created (from inside its greeting).
    LRESULT early = -1;
    cell.handler = [&](const PanelRecord& record) -> LRESULT {
        if (record.code == CTransparentWnd::kPanelGreeting && early == -1)
            early = SendRecord(record.sender, cell.Id(), CellRecord(CTransparentWnd::kPanelStop));
        return 1;
    };
    Start();
    EXPECT_EQ(early, 0);
    ASSERT_TRUE(window->IsReady());

    PanelCell stranger;
    PanelCommandBlock otherTag = CellRecord(CTransparentWnd::kPanelStop);
    otherTag.tag[21] = 'f';
    PanelCommandBlock unterminated = CellRecord(CTransparentWnd::kPanelStop);
    std::memset(unterminated.tag, 'S', sizeof unterminated.tag);
    struct Case {
        const char* what;
        PanelCommandBlock block;
        DWORD size;
        HWND from;
    } cases[] = {
        {"another tag", otherTag, 1128, cell.Id()},
        {"a tag without its end", unterminated, 1128, cell.Id()},
        {"1000 bytes", CellRecord(CTransparentWnd::kPanelStop), 1000, cell.Id()},
        {"another window than the parent", CellRecord(CTransparentWnd::kPanelStop), 1128, stranger.Id()},
        {"no window", CellRecord(CTransparentWnd::kPanelStop), 1128, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SendRecord(window->GetSafeHwnd(), c.from, c.block, c.size), 0) << c.what;
        EXPECT_FALSE(window->QuitRequested()) << c.what;
    }
    // The same stop from the cell itself ends the camera.
    EXPECT_EQ(FromCell(CellRecord(CTransparentWnd::kPanelStop)), 1);
    EXPECT_TRUE(window->QuitRequested());
}

TEST_F(PanelLinkTest, EachCodeFromTheCellActsAndGetsItsAnswer) {
    PrepareCamera("cam1", port);
    Start();
    ASSERT_TRUE(window->IsVideoReady());
    platform::CMessageRecorder posts({window->GetSafeHwnd()});
    CLumivueWnd* display = window->GetDisplayWindow();

    // The greeting: the display window shows in the cell again; the parent stays.
    display->hide();
    EXPECT_EQ(FromCell(CellRecord(CTransparentWnd::kPanelGreeting)), 1);
    EXPECT_TRUE(display->isVisible());
    EXPECT_EQ(window->GetParentWindow(), cell.Id());
    EXPECT_EQ(FromCell(CellRecord(CTransparentWnd::kPanelNothing)), 1);
    // The menu, through the logo button's message.
    EXPECT_EQ(FromCell(CellRecord(CTransparentWnd::kPanelMenu)), 1);
    // (The head client's status reports may come in meanwhile.)
    std::vector<platform::PostRecord> menuPosts;
    for (const auto& p : posts.Posts())
        if (p.message != WM_USER + 10)
            menuPosts.push_back(p);
    ASSERT_EQ(menuPosts.size(), 1u);
    EXPECT_EQ(menuPosts[0].message, RegMsg("LOGOBUTTON_CLICKED"));
    EXPECT_EQ(FromCell(CellRecord(CTransparentWnd::kPanelActivate)), 1);
    EXPECT_EQ(FromCell(CellRecord(99)), 0);

    // 19 and 20 act, and answer 0; 20 enters full screen, which tells the cell (18).
    app->Settings()->SetDWord("VideoDriver\\FullScreen", 1, 0);
    EXPECT_EQ(FromCell(CellRecord(CTransparentWnd::kPanelResetFullScreen)), 0);
    EXPECT_EQ(Number("VideoDriver\\FullScreen"), 0u);
    EXPECT_EQ(FromCell(CellRecord(CTransparentWnd::kPanelToggleFullScreen)), 0);
    EXPECT_TRUE(window->IsFullScreen());
    EXPECT_EQ(cell.Of(CTransparentWnd::kPanelFullScreen).size(), 1u);
    EXPECT_EQ(FromCell(CellRecord(CTransparentWnd::kPanelToggleFullScreen)), 0);
    EXPECT_FALSE(window->IsFullScreen());

    // Without video, code 0 leaves the display window as it is.
    EXPECT_EQ(SendCameraFinish(*window, 0, 1), 0);
    display->hide();
    EXPECT_EQ(FromCell(CellRecord(CTransparentWnd::kPanelGreeting)), 1);
    EXPECT_FALSE(display->isVisible());
    EXPECT_TRUE(boxes.Records().empty()) << boxes.Records()[0].text;
}

TEST_F(PanelLinkTest, SettingsWithAnOwnerOpenAtOnceWithoutAskingForRights) {
    PrepareCamera("cam1", port);
    Start();
    const std::size_t before = SheetRuns();
    EXPECT_EQ(FromCell(OwnerRecord(cell.Id())), 1);
    ASSERT_EQ(SheetRuns(), before + 1);
    EXPECT_EQ(CSettingsTreePropSheet::Requests().back().owner, cell.Id());
    EXPECT_TRUE(cell.Of(CTransparentWnd::kPanelRights).empty());
}

TEST_F(PanelLinkTest, SettingsWithoutAnOwnerOpenOnlyWhenThePanelGrants) {
    PrepareCamera("cam1", port);
    Start();
    struct Case {
        const char* what;
        LRESULT answer; // the cell's answer to the rights request
        const char* setBefore;
        const char* setAfter;
        bool opens;
    } cases[] = {
        {"a panel without rights answers 1", 1, nullptr, nullptr, false},
        {"granted", 100, nullptr, kGranted, true},
        {"refused", 100, nullptr, kRefused, false},
        {"granted before the request, then refused", 100, kGranted, kRefused, false},
        {"refused before the request, then granted", 100, kRefused, kGranted, true},
    };
    for (const auto& c : cases) {
        if (c.setBefore)
            (std::string(c.setBefore) == kGranted ? granted : refused).Set();
        cell.handler = [&](const PanelRecord& record) -> LRESULT {
            if (record.code != CTransparentWnd::kPanelRights)
                return 1;
            // The text names the display window.
            EXPECT_EQ(record.text, std::to_string(window->GetDisplayWindow()->GetSafeHwnd()));
            if (c.setAfter)
                QTimer::singleShot(0,
                                   [&] { (std::string(c.setAfter) == kGranted ? granted : refused).Set(); });
            return c.answer;
        };
        const std::size_t runs = SheetRuns();
        const std::size_t asked = cell.Of(CTransparentWnd::kPanelRights).size();
        EXPECT_EQ(FromCell(OwnerRecord(0)), 1) << c.what;
        EXPECT_EQ(cell.Of(CTransparentWnd::kPanelRights).size(), asked + 1) << c.what;
        EXPECT_EQ(SheetRuns(), runs + (c.opens ? 1 : 0)) << c.what;
        if (c.opens) {
            EXPECT_EQ(CSettingsTreePropSheet::Requests().back().owner, cell.Id()) << c.what;
        }
        if (c.answer == 100) {
            // The event that ended the wait was reset, the other one before the request.
            EXPECT_FALSE(IsSet(granted)) << c.what;
            EXPECT_FALSE(IsSet(refused)) << c.what;
        }
        granted.Reset();
        refused.Reset();
    }
    EXPECT_TRUE(boxes.Records().empty()) << boxes.Records()[0].text;
}

TEST_F(PanelLinkTest, ASecondRequestDuringTheWaitIsRefusedUnasked) {
    PrepareCamera("cam1", port);
    Start();
    LRESULT second = -1;
    std::size_t runsDuringWait = 0;
    AnswerRights([&] {
        // A command run while the first request waits.
        runsDuringWait = SheetRuns();
        second = FromCell(OwnerRecord(0));
        EXPECT_EQ(SheetRuns(), runsDuringWait);
        granted.Set();
    });
    const std::size_t runs = SheetRuns();
    EXPECT_EQ(FromCell(OwnerRecord(0)), 1);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(cell.Of(CTransparentWnd::kPanelRights).size(), 1u);
    EXPECT_EQ(SheetRuns(), runs + 1);

    // Another camera's request holds the request lock: refused at once, unasked.
    std::mutex lock;
    std::condition_variable changed;
    bool held = false, release = false;
    std::thread otherCamera([&] {
        platform::CNamedMutex request;
        request.Create("Corvanta Rights Request");
        const bool took = request.Lock(0) == WAIT_OBJECT_0;
        std::unique_lock guard(lock);
        held = took;
        changed.notify_all();
        changed.wait(guard, [&] { return release; });
        request.Unlock();
    });
    {
        std::unique_lock guard(lock);
        EXPECT_TRUE(changed.wait_for(guard, std::chrono::seconds(20), [&] { return held; }));
    }
    EXPECT_FALSE(window->RequestRights());
    EXPECT_EQ(cell.Of(CTransparentWnd::kPanelRights).size(), 1u);
    {
        std::lock_guard guard(lock);
        release = true;
    }
    changed.notify_all();
    otherCamera.join();
}

TEST_F(PanelLinkTest, AQuitDuringTheWaitEndsItRefused) {
    PrepareCamera("cam1", port);
    Start();
    // The cell asks the camera to stop while it waits for the answer.
    AnswerRights([&] { EXPECT_EQ(FromCell(CellRecord(CTransparentWnd::kPanelStop)), 1); });
    const std::size_t runs = SheetRuns();
    EXPECT_EQ(FromCell(OwnerRecord(0)), 1);
    EXPECT_TRUE(window->QuitRequested());
    EXPECT_EQ(SheetRuns(), runs);
}

TEST_F(PanelLinkTest, AnEventThatCannotBeMadeIsSaidAndTheRequestRefusedUnasked) {
    PrepareCamera("cam1", port);
    Start();
    refused.Close();
    // The refused event's name taken by a mapping.
    platform::CNamedMapping squatter;
    ASSERT_EQ(squatter.Create(kRefused, 260), ERROR_SUCCESS);
    EXPECT_FALSE(window->RequestRights());
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Cannot create event!"});
    EXPECT_TRUE(cell.Of(CTransparentWnd::kPanelRights).empty());
}

TEST_F(PanelLinkTest, TheVideoWindowsFocusGoesToTheCellAsCodeNine) {
    PrepareCamera("cam1", port);
    Start();
    const UINT focus = RegMsg("WM_SETKILLFOCUS");
    struct Case {
        WPARAM gained;
        LRESULT answer;
        const char* text;
        std::size_t boxes;
    } cases[] = {{1, 1, "set_focus", 0}, {0, 1, "kill_focus", 0}, {1, 0, "set_focus", 1}};
    for (const auto& c : cases) {
        cell.handler = [&](const PanelRecord&) -> LRESULT { return c.answer; };
        cell.records.clear();
        EXPECT_EQ(platform::SendMessage(window->GetSafeHwnd(), focus, c.gained, 0), 0);
        ASSERT_FALSE(cell.Of(CTransparentWnd::kPanelFocus).empty());
        EXPECT_EQ(cell.Of(CTransparentWnd::kPanelFocus).back().text, c.text);
        EXPECT_EQ(boxes.Records().size(), c.boxes);
    }
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Cannot communicate with the parent window (1)!"});
}

TEST_F(PanelLinkTest, TheStartUpReadsTheCamerasPlaceInTheRelations) {
    platform::CNamedMapping mapping;
    ASSERT_EQ(mapping.Create(kRelationsMappingName, sizeof(RelationsTable)), ERROR_SUCCESS);
    auto* table = static_cast<RelationsTable*>(mapping.Data());
    table->banks[0][0].role = 1;
    std::strcpy(table->banks[0][0].name, "front");
    std::strcpy(table->banks[0][0].slaves[0], "cam1");
    table->banks[0][1].role = -1;
    std::strcpy(table->banks[0][1].name, "cam1");
    table->banks[0][0].status = 1;
    PrepareCamera("cam1", port);
    Start();
    EXPECT_EQ(Relations().GetName(), "cam1");
    EXPECT_EQ(Relations().OwnRole(), -1);
    EXPECT_TRUE(IsAnyMasterCapturing());
}

// Without video the motion capture thread sleeps and the parent watch's tick reads the relations:
// a new bank is followed, and a mutex the panel holds past the wait still gives the message (the
// read goes back to the thread, which waits), after which the next bank is followed again.
TEST_F(PanelLinkTest, WithoutVideoTheRelationsAreStillFollowed) {
    platform::CNamedMapping mapping;
    ASSERT_EQ(mapping.Create(kRelationsMappingName, sizeof(RelationsTable)), ERROR_SUCCESS);
    platform::CNamedMutex mutex;
    ASSERT_EQ(mutex.Create(kRelationsMutexName), ERROR_SUCCESS);
    auto* table = static_cast<RelationsTable*>(mapping.Data());
    // As the panel writes a bank: the other one, under the mutex, then made current.
    auto writeBank = [&](bool cam1IsMaster) {
        ASSERT_EQ(mutex.Lock(5000), static_cast<DWORD>(WAIT_OBJECT_0));
        const int bank = table->bank == 0 ? 1 : 0;
        std::memset(table->banks[bank], 0, sizeof table->banks[bank]);
        RelationEntry& master = table->banks[bank][0];
        RelationEntry& slave = table->banks[bank][1];
        master.role = 1;
        std::strcpy(master.name, cam1IsMaster ? "cam1" : "front");
        std::strcpy(master.slaves[0], cam1IsMaster ? "front" : "cam1");
        slave.role = -1;
        std::strcpy(slave.name, cam1IsMaster ? "front" : "cam1");
        table->bank = bank;
        mutex.Unlock();
    };
    writeBank(false);
    PrepareCamera("cam1", port, "NO_CAMERA");
    Start(" -h");
    ASSERT_FALSE(window->IsVideoReady());
    EXPECT_EQ(Relations().OwnRole(), -1);

    writeBank(true);
    EXPECT_TRUE(QTest::qWaitFor([] { return Relations().OwnRole() == 1; }, 20000));

    // The panel holds the mutex (from a thread of its own) past the camera's wait.
    std::mutex heldLock;
    std::condition_variable heldChanged;
    bool held = false, release = false;
    std::thread panel([&] {
        platform::CNamedMutex own;
        own.Create(kRelationsMutexName);
        own.Lock(5000);
        std::unique_lock lock(heldLock);
        held = true;
        heldChanged.notify_all();
        heldChanged.wait_for(lock, std::chrono::seconds(60), [&] { return release; });
        own.Unlock();
    });
    {
        std::unique_lock lock(heldLock);
        heldChanged.wait_for(lock, std::chrono::seconds(10), [&] { return held; });
    }
    const std::string message = "Unable to acquire Mutex lock for GetNewRelations(). Please restart Gridvue.";
    const bool said = QTest::qWaitFor(
        [&] {
            const auto texts = BoxTexts();
            return std::find(texts.begin(), texts.end(), message) != texts.end();
        },
        30000);
    {
        std::lock_guard lock(heldLock);
        release = true;
    }
    heldChanged.notify_all();
    panel.join();
    EXPECT_TRUE(said);
    EXPECT_EQ(Relations().OwnRole(), 1);

    writeBank(false);
    EXPECT_TRUE(QTest::qWaitFor([] { return Relations().OwnRole() == -1; }, 20000));
}
