// The camera's reader of the relations table, against a table this test writes as the panel does.
#include "camera/Relations.h"
#include "platform/MessageBox.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// The panel's side: the table and its mutex, entries written straight into a bank.
class PanelTable {
public:
    PanelTable() {
        EXPECT_EQ(m_mapping.Create(kRelationsMappingName, sizeof(RelationsTable)), ERROR_SUCCESS);
        EXPECT_EQ(m_mutex.Create(kRelationsMutexName), ERROR_SUCCESS);
        table = static_cast<RelationsTable*>(m_mapping.Data());
    }
    RelationEntry& Add(int bank, const std::string& name, int role,
                       const std::vector<std::string>& slaves = {}) {
        RelationEntry& entry = table->banks[bank][m_used[bank]++];
        entry.role = role;
        std::memcpy(entry.name, name.data(), name.size());
        for (std::size_t i = 0; i < slaves.size() && i < 256; ++i)
            std::memcpy(entry.slaves[i], slaves[i].data(), slaves[i].size());
        return entry;
    }
    RelationEntry& At(int bank, int index) { return table->banks[bank][index]; }

    RelationsTable* table = nullptr;
    platform::CNamedMutex m_mutex;

private:
    platform::CNamedMapping m_mapping;
    int m_used[2] = {0, 0};
};

} // namespace

TEST(Relations, ASlaveFollowsTheStatusBytesOfItsMastersOnly) {
    struct Case {
        const char* what;
        std::string name;
        int role;
        int followed;
    } cases[] = {
        {"slave of front", "back", -1, 1},
        {"slave of three masters", "yard", -1, 3},
        {"master also listed as a slave", "both", 2, 0},
        {"no relation", "alone", 0, 0},
        {"not in the table", "elsewhere", 0, 0},
    };
    PanelTable panel;
    panel.table->bank = 1;
    RelationEntry& front = panel.Add(1, "front", 1, {"back"});
    panel.Add(1, "back", -1);
    RelationEntry& m1 = panel.Add(1, "m1", 2, {"x", "yard"});
    RelationEntry& m2 = panel.Add(1, "m2", 1, {"yard"});
    RelationEntry& m3 = panel.Add(1, "m3", 3, {"a", "b", "yard"});
    panel.Add(1, "yard", -1);
    RelationEntry& both = panel.Add(1, "both", 2, {"x", "y"});
    RelationEntry& other = panel.Add(1, "other", 1, {"both"});
    panel.Add(1, "alone", 0);
    // The same names in the bank that is not current count for nothing.
    panel.Add(0, "back", 5, {"back"});

    for (const auto& c : cases) {
        CRelationsReader reader;
        reader.SetName(c.name);
        reader.Update(FALSE);
        EXPECT_TRUE(reader.IsMapped()) << c.what;
        EXPECT_EQ(reader.OwnRole(), c.role) << c.what;
        EXPECT_EQ(reader.FollowedCount(), c.followed) << c.what;
        EXPECT_FALSE(reader.IsAnyMasterCapturing()) << c.what;
    }

    CRelationsReader back, yard, master;
    back.SetName("back");
    yard.SetName("yard");
    master.SetName("both");
    back.Update(FALSE);
    yard.Update(FALSE);
    other.status = 1; // "both" is listed by "other", but is a master itself
    master.Update(TRUE);
    EXPECT_EQ(both.status, 1); // a master's own byte says that its motion capture runs
    EXPECT_FALSE(master.IsAnyMasterCapturing());

    front.status = 1;
    EXPECT_TRUE(back.IsAnyMasterCapturing());
    EXPECT_FALSE(yard.IsAnyMasterCapturing());
    front.status = 0;
    EXPECT_FALSE(back.IsAnyMasterCapturing());
    for (RelationEntry* m : {&m1, &m2, &m3}) {
        m->status = 1;
        EXPECT_TRUE(yard.IsAnyMasterCapturing());
        m->status = 0;
    }
    EXPECT_FALSE(yard.IsAnyMasterCapturing());
}

TEST(Relations, WithoutATableTheCameraWorksAlone) {
    CRelationsReader reader;
    reader.SetName("back");
    reader.Update(TRUE);
    EXPECT_FALSE(reader.IsMapped());
    EXPECT_EQ(reader.OwnRole(), 0);
    EXPECT_FALSE(reader.IsAnyMasterCapturing());
}

TEST(Relations, AMutexHeldPastTheWaitGivesTheMessageAndKeepsTheView) {
    PanelTable panel;
    RelationEntry& front = panel.Add(0, "front", 1, {"back"});
    panel.Add(0, "back", -1);
    CRelationsReader reader;
    reader.SetName("back");
    reader.Update(FALSE);
    ASSERT_EQ(reader.FollowedCount(), 1);

    // The panel holds the mutex, with "back" no longer a slave in the next bank, until the read
    // has given up.
    std::mutex lock;
    std::condition_variable changed;
    bool held = false, release = false;
    std::thread holder([&] {
        platform::CNamedMutex mutex;
        mutex.Create(kRelationsMutexName);
        mutex.Lock();
        panel.Add(1, "back", 0);
        panel.table->bank = 1;
        {
            std::lock_guard guard(lock);
            held = true;
        }
        changed.notify_all();
        std::unique_lock wait(lock);
        changed.wait(wait, [&] { return release; });
        mutex.Unlock();
    });
    {
        std::unique_lock wait(lock);
        changed.wait(wait, [&] { return held; });
    }
    platform::CMessageBoxRecorder boxes;
    reader.Update(FALSE);
    {
        std::lock_guard guard(lock);
        release = true;
    }
    changed.notify_all();
    holder.join();

    ASSERT_EQ(boxes.Records().size(), 1u);
    EXPECT_EQ(boxes.Records()[0].text,
              "Unable to acquire Mutex lock for GetNewRelations(). Please restart Gridvue.");
    EXPECT_EQ(boxes.Records()[0].type, MB_OK | MB_ICONERROR);
    EXPECT_EQ(reader.OwnRole(), -1);
    EXPECT_EQ(reader.FollowedCount(), 1);
    front.status = 1;
    EXPECT_TRUE(reader.IsAnyMasterCapturing());
    // With the mutex free again the next read sees the new bank.
    reader.Update(FALSE);
    EXPECT_EQ(reader.OwnRole(), 0);
    EXPECT_FALSE(reader.IsAnyMasterCapturing());
}

TEST(Relations, ReadingStaysWithinTheTableWhateverItHolds) {
    PanelTable panel;
    RelationEntry& front = panel.Add(0, "front", 1, {"back"});
    panel.Add(0, "back", -1);
    CRelationsReader reader;
    reader.SetName("back");
    reader.Update(FALSE);
    ASSERT_EQ(reader.FollowedCount(), 1);

    // A bank index out of range changes nothing.
    panel.table->bank = 7;
    reader.Update(FALSE);
    EXPECT_EQ(reader.FollowedCount(), 1);
    panel.table->bank = -1;
    reader.Update(FALSE);
    EXPECT_EQ(reader.FollowedCount(), 1);
    front.status = 1;
    EXPECT_TRUE(reader.IsAnyMasterCapturing());

    // A master that claims 300 slaves: only the 256 stored names are compared.
    panel.table->bank = 1;
    std::vector<std::string> slaves;
    for (int i = 0; i < 256; ++i)
        slaves.push_back("s" + std::to_string(i));
    panel.Add(1, "big", 300, slaves);
    panel.Add(1, "s255", -1);
    // Names that fill their whole field, without a terminator, in every one of the 256 entries.
    for (int i = 2; i < 256; ++i) {
        RelationEntry& entry = panel.At(1, i);
        entry.role = 300;
        std::memset(entry.name, 'n', sizeof entry.name);
        std::memset(entry.slaves, 's', sizeof entry.slaves);
    }
    CRelationsReader last, long_;
    last.SetName("s255");
    last.Update(FALSE);
    EXPECT_EQ(last.OwnRole(), -1);
    EXPECT_EQ(last.FollowedCount(), 1);
    long_.SetName(std::string(255, 'n'));
    long_.Update(FALSE);
    EXPECT_EQ(long_.OwnRole(), 0);
    EXPECT_EQ(long_.FollowedCount(), 0);
    reader.Update(FALSE); // "back" is gone from the new bank
    EXPECT_EQ(reader.OwnRole(), 0);
    EXPECT_FALSE(reader.IsAnyMasterCapturing());
}
