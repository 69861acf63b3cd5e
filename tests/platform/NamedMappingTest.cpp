/*
 * Checks CNamedMapping shared memory between handles and Probe processes: creation races,
 * open-only lookups, size limits, and that names keep to one kind. A second part checks how object
 * names become files in the runtime folder. It also checks that setting CORVANTA_HOME gives
 * mappings, mutexes and events separate namespaces. Probes reply "ok existed=X zeros=Y", telling
 * whether the mapping was already there and whether all its bytes are zero.
 */
#include "platform/NamedMapping.h"
#include "platform/NamedEvent.h"
#include "platform/NamedMutex.h"

#include "tests/platform/ProbeSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using platform::CNamedEvent;
using platform::CNamedMapping;
using platform::CNamedMutex;
using namespace corvanta::test;

namespace {

// Scans every byte up to Size(); the tests use it to confirm a newly created mapping starts
// zero-filled.
bool AllZero(const CNamedMapping& map) {
    auto* bytes = static_cast<const unsigned char*>(map.Data());
    for (std::size_t i = 0; i < map.Size(); ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

// Points $CORVANTA_HOME elsewhere for a while, as a second installation would.
class RootScope {
public:
    // The destructor sets DataRoot() back, not the previous value, so ending a nested scope does
    // not return to the outer scope's root.
    explicit RootScope(const std::string& root) { setenv("CORVANTA_HOME", root.c_str(), 1); }
    ~RootScope() { setenv("CORVANTA_HOME", DataRoot().c_str(), 1); }
};

// A shared option's block: the 32 hex digits of an MD5.
const std::string kOption = "9e107d9d372bb6826bd81d3542a419d6";
const std::string kRelations = "{63E12AA4-CC86-42a3-94A2-B247D85B059C}";

} // namespace

TEST(NamedMapping, SecondProcessSeesTheFirstOnesBytesAndNothingOutlivesTheirKilling) {
    Probe a, b;
    EXPECT_EQ(a.Ask("map-create 1028 " + kOption), "ok existed=0 zeros=1");
    // The 1028-byte mapping leaves room for the 5 bytes at offset 1020. Reading 8 there shows them
    // plus three untouched bytes, printed as dots.
    EXPECT_EQ(a.Ask("map-write 1020 hello " + kOption), "ok");
    EXPECT_EQ(b.Ask("map-create 1028 " + kOption), "ok existed=1 zeros=0");
    EXPECT_EQ(b.Ask("map-read 1020 8 " + kOption), "data hello...");
    {
        // This handle writes "world" over "hello" and closes at the end of the block; probe a
        // still reads it through its own handle.
        CNamedMapping here;
        ASSERT_EQ(here.Open(kOption, 1028), ERROR_SUCCESS);
        EXPECT_TRUE(here.Existed());
        std::memcpy(static_cast<char*>(here.Data()) + 1020, "world", 5);
    }
    EXPECT_EQ(a.Ask("map-read 1020 5 " + kOption), "data world");

    a.Kill();
    b.Kill();
    // With the handle closed and both probes killed, nothing holds the name, so Create makes a
    // fresh, zeroed mapping.
    CNamedMapping again;
    ASSERT_EQ(again.Create(kOption, 1028), ERROR_SUCCESS);
    EXPECT_FALSE(again.Existed());
    EXPECT_TRUE(AllZero(again));
}

TEST(NamedMapping, OfManyProcessesCreatingAtOnceExactlyOneCreates) {
    const std::string name = "Global\\MapTiltraxServiceShare{7D092729-8CA4-44bd-BE27-8CEDF1278522}";
    std::vector<std::unique_ptr<Probe>> probes;
    for (int i = 0; i < 6; ++i)
        probes.push_back(std::make_unique<Probe>());
    // All creates are sent before any reply is read, so they race. Exactly one reports existed=0,
    // and all see zeros because nobody writes.
    for (auto& probe : probes)
        probe->Send("map-create 4104 " + name);
    int created = 0, opened = 0;
    for (auto& probe : probes) {
        std::string answer = probe->Answer();
        created += answer == "ok existed=0 zeros=1";
        opened += answer == "ok existed=1 zeros=1";
    }
    EXPECT_EQ(created, 1);
    EXPECT_EQ(opened, 5);
}

TEST(NamedMapping, OpenOnlyFindsOnlyAMappingThatSomeoneHolds) {
    CNamedMapping camera;
    // Open without a size finds nothing while no one holds the name and leaves the object closed.
    EXPECT_EQ(camera.Open(kRelations), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(camera.IsOpen());

    Probe panel;
    ASSERT_EQ(panel.Ask("map-create 33824772 " + kRelations), "ok existed=0 zeros=1");
    // Writes the final four bytes: 33824772 - 4 = 33824768. Reading "last" shows that an open with
    // the exact size maps through the end.
    ASSERT_EQ(panel.Ask("map-write 33824768 last " + kRelations), "ok");
    ASSERT_EQ(camera.Open(kRelations, 33824772), ERROR_SUCCESS);
    EXPECT_TRUE(camera.Existed());
    ASSERT_EQ(camera.Size(), 33824772u);
    EXPECT_EQ(std::string(static_cast<const char*>(camera.Data()) + 33824768, 4), "last");

    // Asking for more than the mapping has never maps past its end.
    CNamedMapping larger;
    // One byte more than the mapping fails for both Open and Create. Create on an existing name
    // does not grow it.
    EXPECT_EQ(larger.Open(kRelations, 33824773), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(larger.Create(kRelations, 33824773), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(larger.IsOpen());

    camera.Close();
    panel.Kill();
    // Once camera is closed and panel is killed, nobody holds the name, so it is gone.
    EXPECT_EQ(camera.Open(kRelations), ERROR_FILE_NOT_FOUND);
}

TEST(NamedMapping, HandlesInOneProcessShareTheBytesAndANameKeepsItsKind) {
    const std::string name = "{FDA5D270-41D3-4cb5-9FAF-11D4D04D589F}";
    CNamedMapping first, second;
    ASSERT_EQ(first.Create(name, 260), ERROR_SUCCESS);
    EXPECT_FALSE(first.Existed());
    // Two Creates in one process reach the same bytes, and the second reports Existed.
    ASSERT_EQ(second.Create(name, 260), ERROR_SUCCESS);
    EXPECT_TRUE(second.Existed());
    static_cast<char*>(first.Data())[4] = 'c';
    EXPECT_EQ(static_cast<const char*>(second.Data())[4], 'c');

    CNamedMutex mutex;
    // A name held by a mapping cannot be used for a mutex or an event.
    EXPECT_EQ(mutex.Create(name), ERROR_INVALID_HANDLE);
    CNamedEvent event;
    EXPECT_EQ(event.Open(name), ERROR_INVALID_HANDLE);
    CNamedMapping bad;
    EXPECT_EQ(bad.Create("", 260), ERROR_INVALID_NAME);
    EXPECT_EQ(bad.Create(name, 0), ERROR_INVALID_PARAMETER);

    // A second Close of a closed handle is accepted. Only after every handle closes does Open stop
    // finding the name.
    first.Close();
    first.Close();
    second.Close();
    EXPECT_EQ(first.Open(name), ERROR_FILE_NOT_FOUND);
}

TEST(NamedObjects, NamesAreCaseSensitiveAndStayInTheRuntimeFolder) {
    // Case variants, path-like names and 300- versus 301-character names must each create their
    // own mapping, so Existed stays false for every one.
    const std::vector<std::string> names = {
        "{B46E5E59-DABF-4efc-AAE8-EFB900BE473A}",
        "{b46e5e59-dabf-4efc-aae8-efb900be473a}",
        "Global\\FreeTiltraxServiceShare{7D092729-8CA4-44bd-BE27-8CEDF1278522}_3",
        "../../escape",
        "..",
        ".",
        "a/b/c",
        "/tmp/abs",
        "%2F",
        std::string(300, 'x'),
        std::string(300, 'x') + "y",
    };
    // Files present before are skipped. Each new one must be run, run/objects or directly inside
    // it, with a file name of at most 255 characters.
    auto before = FilesUnder(DataRoot());
    std::vector<CNamedMapping> maps(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        ASSERT_EQ(maps[i].Create(names[i], 260), ERROR_SUCCESS) << names[i];
        EXPECT_FALSE(maps[i].Existed()) << names[i];
        // Storing i + 1 keeps every marker nonzero; for example the ninth name gets 9, unlike
        // zero-filled memory.
        static_cast<unsigned char*>(maps[i].Data())[0] = static_cast<unsigned char>(i + 1);
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        CNamedMapping again;
        // Reopening each name reads its own marker, so no two names share storage.
        ASSERT_EQ(again.Open(names[i]), ERROR_SUCCESS) << names[i];
        EXPECT_EQ(static_cast<const unsigned char*>(again.Data())[0], i + 1) << names[i];
    }
    for (const auto& path : FilesUnder(DataRoot())) {
        if (before.count(path))
            continue;
        std::filesystem::path p(path);
        EXPECT_TRUE(path == "run" || path == "run/objects" || p.parent_path() == "run/objects") << path;
        EXPECT_LE(p.filename().string().size(), 255u) << path;
    }
    EXPECT_FALSE(std::filesystem::exists(DataRoot() + "/escape"));
}

TEST(NamedObjects, TwoDataRootsUseTheSameNamesWithoutMeeting) {
    const std::string rootA = DataRoot() + "/a", rootB = DataRoot() + "/b";
    CNamedMapping mapA, mapB;
    CNamedMutex mutexA, mutexB;
    CNamedEvent eventA, eventB;
    {
        // Root A's mapping gets 'A', its mutex is created owned and its event set. The handles
        // stay open after the scope restores the root.
        RootScope scope(rootA);
        ASSERT_EQ(mapA.Create(kOption, 1028), ERROR_SUCCESS);
        static_cast<char*>(mapA.Data())[0] = 'A';
        ASSERT_EQ(mutexA.Create(kOption + "_MUTEX", true), ERROR_SUCCESS);
        ASSERT_EQ(eventA.Create("F58F50E1-76DA-4b0b-9FE7-8E235AA287EE", true, true), ERROR_SUCCESS);
    }
    RootScope scope(rootB);
    // The same names under root B are new: not existed, zero-filled, and the event unset.
    ASSERT_EQ(mapB.Create(kOption, 1028), ERROR_SUCCESS);
    EXPECT_FALSE(mapB.Existed());
    EXPECT_TRUE(AllZero(mapB));
    ASSERT_EQ(mutexB.Create(kOption + "_MUTEX"), ERROR_SUCCESS);
    EXPECT_FALSE(mutexB.Existed());
    ASSERT_EQ(eventB.Create("F58F50E1-76DA-4b0b-9FE7-8E235AA287EE", true, false), ERROR_SUCCESS);
    EXPECT_FALSE(eventB.Existed());
    EXPECT_EQ(eventB.Wait(0), WAIT_TIMEOUT);

    // A second process of root B neither: the mutex that root A's copy holds is free there.
    Probe probe;
    // existed=1 with zeros=1 shows the probe, started while root B was set, found mapB and not
    // root A's mapping holding 'A'.
    EXPECT_EQ(probe.Ask("map-create 1028 " + kOption), "ok existed=1 zeros=1");
    EXPECT_EQ(probe.Ask("mutex-create 0 " + kOption + "_MUTEX"), "ok existed=1");
    EXPECT_EQ(probe.Ask("mutex-lock 0 " + kOption + "_MUTEX"), "lock 0");
}
