// The layout's core: where the three layout types put their cells, scrolling and rotation, the
// camera records (names, the panel's values only, sealed passwords, slave lists) and the relations
// table writer.
#include "common/Secret.h"
#include "panel/CameraRecords.h"
#include "panel/LayoutGeometry.h"
#include "panel/RelationsWriter.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>

namespace {

// Camera records sit in subkeys of this HKLM path; the tests append a record key such as
// "front_door".
const std::string kRecords = "Software\\Corvanta\\Gridvue\\Lumivues\\";

// Returns the first 4 stored bytes in host order. A missing key, a missing value or fewer than 4
// bytes gives 0xFFFFFFFF, so an expected count never matches by accident.
DWORD ReadDWord(const std::string& key, const std::string& name) {
    platform::CRegKey k;
    DWORD type = 0;
    std::string data;
    if (k.Open(HKEY_LOCAL_MACHINE, key) != ERROR_SUCCESS || k.QueryValue(name, type, data) != ERROR_SUCCESS ||
        data.size() < 4)
        return 0xFFFFFFFF;
    DWORD value = 0;
    std::memcpy(&value, data.data(), 4);
    return value;
}

std::string ReadRaw(const std::string& key, const std::string& name) {
    platform::CRegKey k;
    DWORD type = 0;
    std::string data;
    if (k.Open(HKEY_LOCAL_MACHINE, key) != ERROR_SUCCESS || k.QueryValue(name, type, data) != ERROR_SUCCESS)
        return "<none>";
    return data.substr(0, data.find('\0'));
}

// Creates the key if needed and writes a 4-byte REG_DWORD. A failing ASSERT here returns only from
// this helper, not from the calling test.
void SetValue(const std::string& key, const std::string& name, DWORD value) {
    platform::CRegKey k;
    ASSERT_EQ(k.Create(HKEY_LOCAL_MACHINE, key), ERROR_SUCCESS);
    ASSERT_EQ(k.SetValue(name, REG_DWORD, &value, 4), ERROR_SUCCESS);
}

// Stores the text with its terminating zero, hence size + 1.
void SetText(const std::string& key, const std::string& name, const std::string& text) {
    platform::CRegKey k;
    ASSERT_EQ(k.Create(HKEY_LOCAL_MACHINE, key), ERROR_SUCCESS);
    ASSERT_EQ(k.SetValue(name, REG_SZ, text.c_str(), text.size() + 1), ERROR_SUCCESS);
}

// Drops the whole Lumivues tree so each test starts with no records. A missing parent key is left
// alone.
void ClearRecords() {
    platform::CRegKey k;
    if (k.Open(HKEY_LOCAL_MACHINE, "Software\\Corvanta\\Gridvue", KEY_ALL_ACCESS) == ERROR_SUCCESS)
        k.DeleteTree("Lumivues");
}

} // namespace

// Type 0 is a grid here with 2 columns and 2 rows for 6 cameras. Four cells show, and a scroll
// step of 2 moves the view by one row.
TEST(LayoutGeometry, GridTwoByTwoWithSixCellsHidesTwoAndScrollsByARow) {
    const auto cells = PlaceCells(0, 2, 2, 0, 0, 401, 301, 6);
    ASSERT_EQ(cells.size(), 6u);
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(cells[k].shown) << k;
    EXPECT_FALSE(cells[4].shown);
    EXPECT_FALSE(cells[5].shown);
    // w = (401 - 0 - 2 - 1) / 2 = 199, h = (301 - 0 - 2 - 1) / 2 = 149
    EXPECT_EQ(cells[0].rect, QRect(1, 1, 199, 149));
    EXPECT_EQ(cells[3].rect, QRect(201, 151, 199, 149));
    EXPECT_EQ(LayoutScrollBarStepCount(0, 2, 2, 6), 1); // the scroll bar's range 1..2
    EXPECT_EQ(LayoutScrollStep(0, 2), 2);

    std::vector<int> list = {0, 1, 2, 3, 4, 5};
    // Two +1 rotations, one row's worth, move the first row to the end: {0,1,2,3,4,5} becomes
    // {2,3,4,5,0,1}.
    for (int i = 0; i < LayoutScrollStep(0, 2); ++i)
        RotateList(list, +1, false);
    EXPECT_EQ(list, (std::vector<int>{2, 3, 4, 5, 0, 1}));
    RotateList(list, -1, false);
    EXPECT_EQ(list, (std::vector<int>{1, 2, 3, 4, 5, 0}));
    // Types 1 and 2 keep the big cell.
    RotateList(list, +1, true);
    EXPECT_EQ(list, (std::vector<int>{1, 3, 4, 5, 0, 2}));
}

TEST(LayoutGeometry, BigAndSmallTypesPlaceTheirCells) {
    // Type 2 with n = 5: one big cell, five down the right column, four along the bottom row.
    const int L = 0, T = 0, R = 606, B = 606;
    // (606 - 0 - 5 - 1) / 5 = 120 for both the width and the height.
    const int sw = (R - L - 5 - 1) / 5, sh = (B - T - 5 - 1) / 5; // 120, 120
    const auto two = PlaceCells(2, 5, 0, L, T, R, B, 12);
    int shown = 0;
    for (const auto& c : two)
        shown += c.shown ? 1 : 0;
    EXPECT_EQ(shown, 10);
    EXPECT_EQ(LayoutVisibleCount(2, 5, 0), 10);
    // The big cell spans from (1,1) to the corner short of the right column and the bottom row:
    // (606 - 120 - 3, 606 - 120 - 3) = (483, 483).
    EXPECT_EQ(two[0].rect, QRect(QPoint(L + 1, T + 1), QPoint(R - sw - 2 - 1, B - sh - 2 - 1)));
    for (int k = 1; k <= 5; ++k)
        EXPECT_EQ(two[k].rect, QRect(R - sw - 1, T + 1 + (k - 1) * (sh + 1), sw, sh)) << k;
    for (int k = 6; k <= 9; ++k)
        EXPECT_EQ(two[k].rect, QRect(R - sw - 1 - (k - 5) * (sw + 1), two[5].rect.top(), sw, sh)) << k;
    // Type 2 with n = 5 shows 1 + 5 + 4 = 10 cells, so cells 10 and 11 stay hidden.
    EXPECT_FALSE(two[10].shown);

    // Type 1 with n = 3: the big cell's top and height follow the small height.
    const auto one = PlaceCells(1, 3, 0, 0, 10, 400, 310, 5);
    // sh1 = 296 / 3 = 98 and sw1 = 396 / 3 = 132.
    const int sh1 = (310 - 10 - 3 - 1) / 3, sw1 = (400 - 3 - 1) / 3;
    // Worked through: top 10 + (98 - 57) / 2 = 30, width 400 - 132 - 3 = 265, height 300 - 98 + 57
    // = 259.
    EXPECT_EQ(one[0].rect, QRect(1, 10 + (sh1 - 57) / 2, 400 - sw1 - 3, 310 - 10 - sh1 + 57));
    // Cell 3 is the third of the right column, at x 400 - 132 - 1 = 267 and y 11 + 2 * 99 = 209.
    // Cell 4 exceeds the 4 shown.
    EXPECT_EQ(one[3].rect, QRect(400 - sw1 - 1, 10 + 1 + 2 * (sh1 + 1), sw1, sh1));
    EXPECT_FALSE(one[4].shown);

    // Rows or columns of 0 (never written by the dialogs) show nothing instead of dividing by 0.
    for (const auto& c : PlaceCells(0, 0, 0, 0, 0, 100, 100, 3))
        EXPECT_FALSE(c.shown);
    // A zero dimension also gives zero scroll-bar steps.
    EXPECT_EQ(LayoutScrollBarStepCount(0, 2, 0, 3), 0);
}

TEST(CameraRecords, NamesThatCanNameACamera) {
    // Lowercase, with the space replaced by an underscore.
    EXPECT_EQ(NormaliseCameraName("Front Door"), "front_door");
    const struct {
        std::string name;
        bool usable;
    } cases[] = {{"Front Door", true},
                 {"cam-1.b", true},
                 {std::string(200, 'a'), true},
                 {std::string(201, 'a'), false},
                 {"a/b", false},
                 {"x\\y", false},
                 {"..", false},
                 {".", false},
                 {"a..b", false},
                 {"", false},
                 {"caf\xc3\xa9", false},
                 {"tab\tname", false}};
    // Names of 200 bytes pass and 201 do not. Path separators, "." or "..", any "..", empty names,
    // non-ASCII bytes and tabs are all refused.
    for (const auto& c : cases)
        EXPECT_EQ(IsUsableCameraName(c.name), c.usable) << c.name;
    // No 16-bit range check applies. A number beyond int clamps to 0x7FFFFFFF.
    EXPECT_EQ(ParsePort("70000"), 70000); // stored as typed
    EXPECT_EQ(ParsePort("99999999999999"), 0x7FFFFFFF);
}

TEST(CameraRecords, WritesOnlyThePanelsValuesSealedAndKeepsEmptiedSlaves) {
    ClearRecords();
    const std::string key = kRecords + "front_door";
    // The panel never writes this value, so it must survive both saves (checked further down).
    SetValue(key, "OwnCounter", 7); // a value of the camera's own
    CameraRecordWrite master;
    master.key = "front_door";
    master.type = 1;
    master.displayName = "Front Door";
    master.userId = "console";
    master.password = "hunter2-secret";
    master.ip = "127.0.0.1";
    master.slaves = {"back", "side", "yard"};
    ASSERT_TRUE(WriteCameraRecords({master}));
    // The second save has fewer slaves. Slots "1" and "2" are kept as empty strings rather than
    // deleted, and slot "3" was never written.
    master.slaves = {"back"};
    master.layoutIndex = 3;
    ASSERT_TRUE(WriteCameraRecords({master}));

    EXPECT_EQ(ReadDWord(key, "OwnCounter"), 7u);
    // Stored sealed, yet read back below as the plain password.
    EXPECT_TRUE(IsSealedSecret(ReadRaw(key, "Password")));
    EXPECT_EQ(ReadRaw(key + "\\Slaves", "1"), "");
    EXPECT_EQ(ReadRaw(key + "\\Slaves", "2"), "");
    EXPECT_EQ(ReadRaw(key + "\\Slaves", "3"), "<none>");

    const auto records = ReadCameraRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].displayName, "Front Door");
    EXPECT_EQ(records[0].password, "hunter2-secret");
    EXPECT_EQ(records[0].layoutIndex, 3u);
    EXPECT_EQ(records[0].slaves, (std::vector<std::string>{"back", "", ""}));

    // A password that does not unseal (moved from elsewhere) reads as empty.
    std::string sealed;
    // Sealed text that the reader cannot unseal comes back as an empty password.
    ASSERT_TRUE(SealSecret("other", sealed, "Comments"));
    SetText(key, "Password", sealed);
    EXPECT_EQ(ReadCameraRecords()[0].password, "");
}

TEST(CameraRecords, ARecordWhoseNameCannotNameACameraIsSkippedAndLeftAlone) {
    ClearRecords();
    // The slash makes this name unusable, so reading skips the record but keeps it unchanged in
    // the registry.
    SetText(kRecords + "odd", "CameraName", "a/b");
    SetValue(kRecords + "odd", "CameraType", 1);
    SetValue(kRecords + "odd", "LayoutIndex", 0);
    SetText(kRecords + "good", "CameraName", "Good");
    const auto records = ReadCameraRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].key, "good");
    EXPECT_EQ(ReadRaw(kRecords + "odd", "CameraName"), "a/b");
    // Deleting is refused for a key that could climb out of the records tree.
    EXPECT_FALSE(DeleteCameraRecord(".."));
}

TEST(CameraRecords, AValueTheCameraCountsUpNeverFallsWhileThePanelSaves) {
    ClearRecords();
    const std::string key = kRecords + "front_door";
    SetValue(key, "Counter", 0);
    std::atomic<bool> stop{false};
    std::atomic<DWORD> written{0};
    // Plays the camera, counting "Counter" up as fast as it can. If a save restored an earlier
    // copy of the value, a later read would come out lower.
    std::thread camera([&] {
        platform::CRegKey k;
        k.Create(HKEY_LOCAL_MACHINE, key);
        for (DWORD n = 1; !stop; ++n) {
            k.SetValue("Counter", REG_DWORD, &n, 4);
            written = n;
        }
    });
    CameraRecordWrite record;
    record.key = "front_door";
    record.type = 1;
    record.displayName = "Front Door";
    DWORD last = 0;
    bool fell = false;
    // After each save the counter is read again. `fell` latches any read below the one before.
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(WriteCameraRecords({record}));
        const DWORD now = ReadDWord(key, "Counter");
        fell = fell || now < last;
        last = now;
    }
    stop = true;
    camera.join();
    EXPECT_FALSE(fell);
    EXPECT_GE(ReadDWord(key, "Counter"), last);
}

TEST(RelationsWriter, BanksHoldTheLocalCamerasAndSwitchWhole) {
    CRelationsWriter writer;
    // A freshly mapped table starts on bank 0.
    ASSERT_TRUE(writer.MapRelations());
    RelationsTable* table = writer.Table();
    ASSERT_EQ(table->bank, 0);
    // Update fills the other bank and then switches `bank` to it, here from 0 to 1.
    ASSERT_TRUE(writer.Update({{"a", false, {"b"}}, {"b", true, {}}}));
    ASSERT_EQ(table->bank, 1);
    const RelationEntry* bank = table->banks[1];
    EXPECT_STREQ(bank[0].name, "a");
    // Role is the slave count for a master ({"b"} gives 1, 300 slaves give 300) and -1 for an
    // entry flagged true.
    EXPECT_EQ(bank[0].role, 1);
    EXPECT_STREQ(bank[0].slaves[0], "b");
    EXPECT_STREQ(bank[1].name, "b");
    EXPECT_EQ(bank[1].role, -1);
    // An entry with an empty name ends the bank's list.
    EXPECT_EQ(bank[2].name[0], '\0');

    std::vector<std::string> many;
    for (int i = 0; i < 300; ++i)
        many.push_back("s" + std::to_string(i));
    // This switches back to bank 0. Slot 255 still holds its slave.
    ASSERT_TRUE(writer.Update({{"m", false, many}}));
    EXPECT_EQ(table->bank, 0);
    EXPECT_EQ(table->banks[0][0].role, 300);
    EXPECT_STREQ(table->banks[0][0].slaves[255], "s255");
    // The bank that was current stayed as it was.
    EXPECT_STREQ(table->banks[1][0].name, "a");

    // A name longer than the field keeps 254 bytes and its zero.
    ASSERT_TRUE(writer.Update({{std::string(300, 'n'), false, {}}}));
    // This third update lands in bank 1 again, overwriting "a".
    EXPECT_EQ(std::strlen(table->banks[1][0].name), 254u);
    writer.UnmapRelations();
}

TEST(RelationsWriter, AMutexHeldElsewhereBeyondTheWaitGivesTheMessageAndKeepsBothBanks) {
    CRelationsWriter writer;
    ASSERT_TRUE(writer.MapRelations());
    ASSERT_TRUE(writer.Update({{"a", false, {}}}));
    // A byte copy of the whole table, both banks and the bank index, to compare once Update has
    // failed.
    const std::vector<char> before(reinterpret_cast<char*>(writer.Table()),
                                   reinterpret_cast<char*>(writer.Table()) + sizeof(RelationsTable));
    // The other holder keeps the mutex until the writer has given up, however late the writer
    // comes to its wait on a loaded machine. Bounds: 60 s to take the mutex, 120 s holding it
    // should the writer never return.
    std::promise<bool> held;
    std::promise<void> release;
    std::future<void> released = release.get_future();
    // Takes the writer's named mutex under the same name and reports through `held` whether it got
    // it. It then holds the mutex until released or for at most 120 s.
    std::thread holder([&held, &released] {
        platform::CNamedMutex mutex;
        mutex.Create(kRelationsMutexName);
        const bool owned = mutex.Lock(60000) == WAIT_OBJECT_0;
        held.set_value(owned);
        if (!owned)
            return;
        released.wait_for(std::chrono::seconds(120));
        mutex.Unlock();
    });
    // Update starts only after the holder owns the mutex. Otherwise the wait being measured could
    // succeed.
    const bool isHeld = held.get_future().get();
    // Captures message boxes as records so none is shown.
    platform::CMessageBoxRecorder boxes;
    const auto start = std::chrono::steady_clock::now();
    // When the holder failed, TRUE makes both the ASSERT on isHeld and the check on updated report
    // it.
    const BOOL updated = isHeld ? writer.Update({{"b", false, {}}}) : TRUE;
    const auto waited = std::chrono::steady_clock::now() - start;
    // Released before the join, so the holder does not sit out its 120 s.
    release.set_value();
    holder.join();
    ASSERT_TRUE(isHeld);
    EXPECT_FALSE(updated);
    // It gave up only once its whole wait had passed.
    EXPECT_GE(waited, std::chrono::milliseconds(CRelationsWriter::kLockWaitMs));
    ASSERT_EQ(boxes.Records().size(), 1u);
    EXPECT_EQ(boxes.Records()[0].text,
              "Unable to acquire Mutex lock for CLayout::UpdateMasterSlaveInfo(). Please restart Gridvue.");
    // A refused update touched neither bank nor the bank index.
    EXPECT_EQ(std::memcmp(before.data(), writer.Table(), sizeof(RelationsTable)), 0);
    writer.UnmapRelations();
}
