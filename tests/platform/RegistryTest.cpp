/*
 * Tests the registry layer kept in a SQLite store, through the Win32-style calls of CRegKey and
 * CRegBatch. Create makes every key along a path. Names are matched without regard to case but
 * keep their first spelling. QueryValue and EnumValue follow the Win32 buffer rules, deletion
 * works as usual, and handles opened for reading are refused writes. Batches commit all or
 * nothing, and the regprobe helper and the command-line tool show that other processes see the
 * same store at once. Further tests cover a corrupt store, a store of the first schema, and a
 * store moved from the data root into its own folder, and the last two tests drive the
 * command-line tool's set, query, export and delete.
 */
#include "platform/Registry.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <vector>

using platform::CRegKey;
using namespace corvanta::test;

namespace {

// A path several levels deep under HKEY_LOCAL_MACHINE; the first test uses it to show that Create
// makes every missing key along the way.
const char* kCamKey = "Software\\Corvanta\\Gridvue\\Lumivues\\cam1";

// Passes nullptr for the sub-key count, so only the number of values is returned; a failing
// QueryInfo is reported and gives 0.
DWORD Count(const CRegKey& key) {
    DWORD values = 0;
    EXPECT_EQ(key.QueryInfo(nullptr, &values), ERROR_SUCCESS);
    return values;
}

// Writes a 4-byte DWORD; a failed ASSERT ends only this helper, not the calling test.
void SetDword(CRegKey& key, const std::string& name, DWORD v) {
    ASSERT_EQ(key.SetValue(name, REG_DWORD, &v, 4), ERROR_SUCCESS);
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace

TEST(Registry, CreateMakesEveryKeyAndNamesIgnoreCaseButKeepIt) {
    CRegKey key;
    DWORD disposition = 0;
    // disposition shows whether Create made the last key of the path or opened one that already
    // existed.
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, kCamKey, KEY_ALL_ACCESS, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    SetDword(key, "Port", 9000);

    CRegKey again;
    ASSERT_EQ(again.Create(HKEY_LOCAL_MACHINE, kCamKey, KEY_ALL_ACCESS, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);

    CRegKey other;
    // The path differs in case all along, and still opens the same key.
    ASSERT_EQ(other.Open(HKEY_LOCAL_MACHINE, "software\\corvanta\\gridvue\\lumivues\\CAM1"), ERROR_SUCCESS);
    DWORD type = 0, v = 0, size = 4;
    ASSERT_EQ(other.QueryValue("port", &type, &v, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(v, 9000u);

    CRegKey parent;
    ASSERT_EQ(parent.Open(HKEY_LOCAL_MACHINE, "Software\\Corvanta\\Gridvue\\Lumivues"), ERROR_SUCCESS);
    std::string name;
    // Enumeration returns the name as it was first spelled, not as a later call wrote it.
    ASSERT_EQ(parent.EnumKey(0, name), ERROR_SUCCESS);
    EXPECT_EQ(name, "cam1");
    std::string valueName, data;
    ASSERT_EQ(other.EnumValue(0, valueName, type, data), ERROR_SUCCESS);
    EXPECT_EQ(valueName, "Port");

    // The three roots are separate trees; open-only does not create.
    EXPECT_EQ(other.Open(HKEY_CURRENT_USER, kCamKey), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(other.Open(HKEY_LOCAL_MACHINE, "Software\\Nothing"), ERROR_FILE_NOT_FOUND);
}

TEST(Registry, QueryFollowsTheBufferRules) {
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, kCamKey), ERROR_SUCCESS);
    std::string big(5000, 'x');
    ASSERT_EQ(key.SetValue("Big", REG_BINARY, big.data(), big.size()), ERROR_SUCCESS);

    struct Case {
        const char* what;
        bool withData;
        DWORD offered;
        LONG expect;
        DWORD sizeAfter;
    } cases[] = {
        {"size only", false, 0, ERROR_SUCCESS, 5000},
        {"too small", true, 4096, ERROR_MORE_DATA, 5000},
        {"exact", true, 5000, ERROR_SUCCESS, 5000},
        {"larger", true, 6000, ERROR_SUCCESS, 5000},
    };
    std::string buffer(6000, '\0');
    for (const auto& c : cases) {
        // size goes in as the buffer length and comes out as the value's length in every case.
        // With too small a buffer (4096) the call answers ERROR_MORE_DATA and reports 5000, and a
        // null buffer asks for the length only.
        DWORD size = c.offered, type = 0;
        EXPECT_EQ(key.QueryValue("big", &type, c.withData ? buffer.data() : nullptr, &size), c.expect)
            << c.what;
        EXPECT_EQ(size, c.sizeAfter) << c.what;
        EXPECT_EQ(type, REG_BINARY) << c.what;
    }
    DWORD size = 0;
    // A missing value answers ERROR_FILE_NOT_FOUND even when only its size is asked for.
    EXPECT_EQ(key.QueryValue("Missing", nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
}

TEST(Registry, ValuesKeepCreationOrderKeysSortWithoutCase) {
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Software\\Order"), ERROR_SUCCESS);
    for (const char* n : {"zeta", "Alpha", "mid"})
        SetDword(key, n, 1);
    // "ALPHA" matches "Alpha" regardless of case, so the value is overwritten: it keeps its second
    // place and its stored spelling "Alpha", while its data becomes 2.
    SetDword(key, "ALPHA", 2); // an overwrite keeps its place and the first spelling

    std::vector<std::string> names;
    std::string name, data;
    DWORD type = 0;
    LONG err;
    DWORD i = 0;
    // Indexes go up until the call stops succeeding, and that end must be ERROR_NO_MORE_ITEMS
    // rather than some other error.
    while ((err = key.EnumValue(i++, name, type, data)) == ERROR_SUCCESS)
        names.push_back(name);
    EXPECT_EQ(err, ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(names, (std::vector<std::string>{"zeta", "Alpha", "mid"}));
    DWORD v = 0, size = 4;
    ASSERT_EQ(key.QueryValue("alpha", nullptr, &v, &size), ERROR_SUCCESS);
    EXPECT_EQ(v, 2u);

    for (const char* k : {"b", "C", "a", "B2"}) {
        CRegKey sub;
        ASSERT_EQ(sub.Create(key, k), ERROR_SUCCESS);
    }
    std::vector<std::string> keys;
    i = 0;
    while (key.EnumKey(i++, name) == ERROR_SUCCESS)
        keys.push_back(name);
    // Unlike values, sub-keys enumerate sorted without regard to case, so B2 falls between b and
    // C.
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "B2", "C"}));
}

TEST(Registry, EnumerationNameAndDataBuffers) {
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Software\\Enum"), ERROR_SUCCESS);
    std::string longName(300, 'n');
    // A 300-character name, longer than the 260-character buffer used below.
    SetDword(key, longName, 7);
    std::string text = "hello";
    ASSERT_EQ(key.SetValue("Text", REG_SZ, text.c_str(), text.size() + 1), ERROR_SUCCESS);

    char name[260];
    DWORD nameChars = sizeof name, type = 0, size = 0;
    // Index 0 is the 300-character name, which does not fit in 260 characters, so the call answers
    // ERROR_MORE_DATA.
    EXPECT_EQ(key.EnumValue(0, name, &nameChars, &type, nullptr, &size), ERROR_MORE_DATA);

    nameChars = sizeof name;
    char data[4];
    size = sizeof data;
    EXPECT_EQ(key.EnumValue(1, name, &nameChars, &type, data, &size), ERROR_MORE_DATA);
    // The 4-byte buffer is too small for the 6 bytes of "hello" and its zero, and size reports the
    // 6 needed.
    EXPECT_EQ(size, 6u); // the terminating zero is part of a REG_SZ as stored

    char data6[6];
    nameChars = sizeof name;
    size = sizeof data6;
    ASSERT_EQ(key.EnumValue(1, name, &nameChars, &type, data6, &size), ERROR_SUCCESS);
    EXPECT_STREQ(name, "Text");
    // The name length comes back without its terminating zero: 4 for "Text".
    EXPECT_EQ(nameChars, 4u);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(std::string(data6, 6), std::string("hello\0", 6));

    nameChars = sizeof name;
    // Only indexes 0 and 1 exist.
    EXPECT_EQ(key.EnumValue(2, name, &nameChars, &type, nullptr, &size), ERROR_NO_MORE_ITEMS);
}

TEST(Registry, TypesAndLargeValuesAreKeptRaw) {
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\Raw"), ERROR_SUCCESS);
    std::string big(10'240'000, '\0');
    // About 10 MB of a pattern from i * 31, cut to a char, so that any lost, truncated or shifted
    // byte shows up in the comparison.
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 31);
    ASSERT_EQ(key.SetValue("Big", REG_BINARY, big.data(), big.size()), ERROR_SUCCESS);
    std::string odd("\x01\x00\x02", 3);
    // Type 11 has no name of its own and must be kept exactly as given.
    ASSERT_EQ(key.SetValue("Odd", 11, odd.data(), odd.size()), ERROR_SUCCESS);
    // A null pointer with length 0 stores an empty value.
    ASSERT_EQ(key.SetValue("Empty", REG_SZ, nullptr, 0), ERROR_SUCCESS);

    DWORD type = 0;
    std::string data;
    ASSERT_EQ(key.QueryValue("Big", type, data), ERROR_SUCCESS);
    EXPECT_TRUE(data == big);
    ASSERT_EQ(key.QueryValue("Odd", type, data), ERROR_SUCCESS);
    EXPECT_EQ(type, 11u);
    EXPECT_EQ(data, odd);
    ASSERT_EQ(key.QueryValue("Empty", type, data), ERROR_SUCCESS);
    EXPECT_EQ(data, "");
}

TEST(Registry, DeletingKeysAndValues) {
    CRegKey top;
    ASSERT_EQ(top.Create(HKEY_LOCAL_MACHINE, "Software\\Del"), ERROR_SUCCESS);
    CRegKey leaf;
    ASSERT_EQ(leaf.Create(top, "Mid\\Leaf"), ERROR_SUCCESS);
    SetDword(leaf, "x", 1);

    // Mid cannot be deleted while it still has the sub-key Leaf.
    EXPECT_EQ(top.DeleteSubKey("Mid"), ERROR_ACCESS_DENIED); // has a sub-key
    EXPECT_EQ(leaf.DeleteValue("nothing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(leaf.DeleteValue("X"), ERROR_SUCCESS);
    // Deleting by a path of two levels, spelled in another case, removes Leaf; after that Mid is
    // empty and can go.
    EXPECT_EQ(top.DeleteSubKey("mid\\leaf"), ERROR_SUCCESS);
    EXPECT_EQ(top.DeleteSubKey("Mid"), ERROR_SUCCESS);

    ASSERT_EQ(leaf.Create(top, "A\\B\\C"), ERROR_SUCCESS);
    SetDword(leaf, "v", 1);
    // DeleteTree removes A together with B, C and their values.
    EXPECT_EQ(top.DeleteTree("A"), ERROR_SUCCESS);
    CRegKey gone;
    EXPECT_EQ(gone.Open(top, "A"), ERROR_FILE_NOT_FOUND);
    // A handle to a deleted key says so instead of writing into nowhere.
    EXPECT_EQ(leaf.SetValue("v", REG_DWORD, "\1\0\0\0", 4), ERROR_KEY_DELETED);
    // A second DeleteTree finds nothing under that name.
    EXPECT_EQ(top.DeleteTree("A"), ERROR_FILE_NOT_FOUND);

    // An empty path empties the key but keeps it.
    SetDword(top, "keep", 1);
    ASSERT_EQ(leaf.Create(top, "Child"), ERROR_SUCCESS);
    EXPECT_EQ(top.DeleteTree(""), ERROR_SUCCESS);
    // Both counts start at 9, so reading 0 proves QueryInfo wrote them.
    DWORD subKeys = 9, values = 9;
    ASSERT_EQ(top.QueryInfo(&subKeys, &values), ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 0u);
    EXPECT_EQ(values, 0u);
}

TEST(Registry, BadPathsAndAccessAreRefused) {
    CRegKey key;
    // A doubled separator, a leading separator, a part of 256 characters and a handle of no known
    // root are all refused.
    EXPECT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Software\\\\Double"), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(key.Create(HKEY_LOCAL_MACHINE, "\\Leading"), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Software\\" + std::string(256, 'k')), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(key.Create(static_cast<HKEY>(42), "Software"), ERROR_INVALID_HANDLE);
    // A trailing separator is accepted, and the key is opened below by the same path without it.
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Software\\Trailing\\"), ERROR_SUCCESS);

    CRegKey reader;
    ASSERT_EQ(reader.Open(HKEY_LOCAL_MACHINE, "Software\\Trailing", KEY_READ), ERROR_SUCCESS);
    // A handle opened with KEY_READ is refused both writes and DeleteTree.
    EXPECT_EQ(reader.SetValue("x", REG_DWORD, "\0\0\0\0", 4), ERROR_ACCESS_DENIED);
    EXPECT_EQ(reader.DeleteTree(""), ERROR_ACCESS_DENIED);
    CRegKey closed;
    // A CRegKey that was never opened has no valid handle.
    EXPECT_EQ(closed.SetValue("x", REG_DWORD, "\0\0\0\0", 4), ERROR_INVALID_HANDLE);
}

TEST(Registry, BatchCommitsAllOrNothing) {
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Software\\Batch"), ERROR_SUCCESS);
    {
        platform::CRegBatch batch;
        // This batch is begun explicitly with Begin; the later batches here call only Commit.
        ASSERT_EQ(batch.Begin(), ERROR_SUCCESS);
        SetDword(key, "dropped", 1);
        CRegKey sub;
        ASSERT_EQ(sub.Create(key, "DroppedKey"), ERROR_SUCCESS);
    } // no commit: rolled back
    // The batch ended without Commit, so neither its value nor its sub-key survives.
    EXPECT_EQ(Count(key), 0u);
    CRegKey sub;
    EXPECT_EQ(sub.Open(key, "DroppedKey"), ERROR_FILE_NOT_FOUND);
    {
        platform::CRegBatch outer;
        SetDword(key, "a", 1);
        {
            platform::CRegBatch inner;
            SetDword(key, "b", 2);
            // The inner commit is nested in the outer batch, and both values count after the outer
            // commit.
            EXPECT_EQ(inner.Commit(), ERROR_SUCCESS);
        }
        EXPECT_EQ(outer.Commit(), ERROR_SUCCESS);
    }
    EXPECT_EQ(Count(key), 2u);
    {
        // An inner batch given up spoils the outer one.
        platform::CRegBatch outer;
        SetDword(key, "c", 3);
        { platform::CRegBatch inner; }
        // The inner batch ended without Commit, so the outer commit fails and "c" is not kept.
        EXPECT_NE(outer.Commit(), ERROR_SUCCESS);
    }
    EXPECT_EQ(Count(key), 2u);
}

TEST(Registry, AnotherProcessSeesAWriteAtOnce) {
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Software\\Shared"), ERROR_SUCCESS);
    SetDword(key, "Live", 1234);
    // The helper asks for "live" in lower case and still finds "Live".
    auto r = RunProgram({HelperPath("regprobe"), "get", "Software\\Shared", "live"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "1234\n");
}

TEST(Registry, TenWritersLeaveEveryValue) {
    std::vector<std::unique_ptr<ChildProcess>> writers;
    for (int i = 0; i < 10; ++i) {
        writers.push_back(std::make_unique<ChildProcess>());
        // Ten processes write at the same time, each 100 values under its own prefix (w0_ to w9_),
        // so 1000 values must remain if no write is lost.
        ASSERT_TRUE(writers.back()->Start({HelperPath("regprobe"), "write", "Software\\Crowd",
                                           std::string("w").append(std::to_string(i)).append("_"), "100"}));
    }
    for (auto& w : writers)
        EXPECT_EQ(w->Wait(std::chrono::seconds(60)), 0);
    CRegKey key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, "Software\\Crowd"), ERROR_SUCCESS);
    EXPECT_EQ(Count(key), 1000u);
}

TEST(Registry, KilledBatchLeavesNothingFinishedBatchLeavesAll) {
    ChildProcess killed;
    ASSERT_TRUE(killed.Start({HelperPath("regprobe"), "batch", "Software\\Killed", "200"}));
    // The helper prints "mid" after 100 of its 200 batched writes and then waits for a line. It is
    // killed there, before its Commit.
    ASSERT_EQ(killed.ReadLine(), "mid");
    killed.Kill(9);
    killed.Wait();
    CRegKey key;
    // Create works whether or not the killed helper's key exists.
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Software\\Killed"), ERROR_SUCCESS);
    // None of the 100 values written before the kill remain.
    EXPECT_EQ(Count(key), 0u);

    ChildProcess finished;
    ASSERT_TRUE(finished.Start({HelperPath("regprobe"), "batch", "Software\\Killed", "200"}));
    ASSERT_EQ(finished.ReadLine(), "mid");
    // The line unblocks the helper, which finishes the remaining 100 writes and commits all 200.
    finished.WriteLine("go");
    EXPECT_EQ(finished.ReadLine(), "done");
    EXPECT_EQ(finished.Wait(), 0);
    EXPECT_EQ(Count(key), 200u);
}

TEST(Registry, CorruptStoreIsReportedAndLeftAlone) {
    // Where older versions kept the store: it moves into the store's folder as it is.
    std::string path = platform::RegistryPath();
    std::string garbage(8192, 'G');
    // 8192 bytes that are not a database, placed where the store used to be kept.
    std::ofstream(DataRoot() + "/registry.db", std::ios::binary) << garbage;
    CRegKey key;
    // The file is moved into the store's folder as it is, and then refused as ERROR_BADDB.
    EXPECT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Software\\X"), ERROR_BADDB);
    EXPECT_NE(platform::RegistryLastError().find(path), std::string::npos);
    // The corrupt file must not have been repaired, replaced or emptied.
    EXPECT_EQ(Slurp(path), garbage);

    auto r = RunProgram({HelperPath("corvanta-reg"), "set", "HKLM\\Software\\X", "v", "dword", "1"});
    // The command-line tool reports the same store with status 2 and leaves it as it is.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(Slurp(path), garbage);
}

// The command-line tool, as a user and the scripts use it.
TEST(Registry, AStoreOfTheFirstSchemaStillLoadsAndIsBroughtUpToDate) {
    // A store as the first version wrote it, where it kept it: values numbered by AUTOINCREMENT,
    // the last one deleted.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((DataRoot() + "/registry.db").c_str(), &db), SQLITE_OK);
    // Values are numbered by AUTOINCREMENT, the highest one is deleted, and user_version is 1.
    const char* v1 = "PRAGMA journal_mode=WAL;"
                     "CREATE TABLE keys(id INTEGER PRIMARY KEY,"
                     "  parent INTEGER REFERENCES keys(id) ON DELETE CASCADE,"
                     "  name TEXT NOT NULL COLLATE NOCASE, UNIQUE(parent, name));"
                     "CREATE TABLE vals(seq INTEGER PRIMARY KEY AUTOINCREMENT,"
                     "  key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,"
                     "  name TEXT NOT NULL COLLATE NOCASE, type INTEGER NOT NULL, data BLOB NOT NULL,"
                     "  UNIQUE(key, name));"
                     "CREATE INDEX vals_by_key ON vals(key, seq);"
                     "INSERT INTO keys VALUES(1, NULL, 'HKEY_CLASSES_ROOT'), (2, NULL, 'HKEY_CURRENT_USER'),"
                     "  (3, NULL, 'HKEY_LOCAL_MACHINE'), (4, 3, 'Software'), (5, 4, 'Corvanta');"
                     "INSERT INTO vals(key, name, type, data) VALUES(5, 'Zeta', 4, x'01000000'),"
                     "  (5, 'Alpha', 1, x'6100'), (5, 'Mid', 3, x'ff'), (5, 'Gone', 4, x'00000000');"
                     "DELETE FROM vals WHERE name='Gone';"
                     "PRAGMA user_version=1;";
    ASSERT_EQ(sqlite3_exec(db, v1, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    auto names = [](const CRegKey& key) {
        std::vector<std::string> all;
        std::string name, data;
        DWORD type = 0;
        for (DWORD i = 0; key.EnumValue(i, name, type, data) == ERROR_SUCCESS; ++i)
            all.push_back(name);
        return all;
    };
    const std::vector<std::string> old = {"Zeta", "Alpha", "Mid"};
    {
        // A tool that only reads takes it as it is.
        platform::RegistrySetReadOnly(true);
        CRegKey key;
        ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, "Software\\Corvanta"), ERROR_SUCCESS);
        EXPECT_EQ(names(key), old);
        platform::RegistrySetReadOnly(false);
    }
    CRegKey key;
    // A writable open brings the store to user_version 2, which the check below reads directly
    // from the file.
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, "Software\\Corvanta", KEY_ALL_ACCESS), ERROR_SUCCESS);
    EXPECT_EQ(names(key), old);
    DWORD type = 0;
    std::string data;
    ASSERT_EQ(key.QueryValue("alpha", type, data), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(data, std::string("a\0", 2));
    SetDword(key, "New", 7);
    SetDword(key, "Zeta", 9); // keeps its place
    // A new value goes after the existing ones, and the overwritten Zeta keeps first place.
    EXPECT_EQ(names(key), (std::vector<std::string>{"Zeta", "Alpha", "Mid", "New"}));
    ASSERT_EQ(sqlite3_open(platform::RegistryPath().c_str(), &db), SQLITE_OK);
    sqlite3_stmt* version = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &version, nullptr);
    ASSERT_EQ(sqlite3_step(version), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(version, 0), 2);
    sqlite3_finalize(version);
    sqlite3_close(db);
    // Deleting still cascades.
    CRegKey software;
    ASSERT_EQ(software.Open(HKEY_LOCAL_MACHINE, "Software", KEY_ALL_ACCESS), ERROR_SUCCESS);
    EXPECT_EQ(software.DeleteTree("Corvanta"), ERROR_SUCCESS);
    // key still refers to the deleted Corvanta key, so a query through it answers
    // ERROR_KEY_DELETED.
    EXPECT_EQ(key.QueryValue("Mid", type, data), ERROR_KEY_DELETED);
}

TEST(Registry, AStoreWhereOlderVersionsKeptItMovesIntoTheStoresFolderWithItsLog) {
    namespace fs = std::filesystem;
    const std::string old = DataRoot() + "/registry.db";
    // An older store whose last writes are still in its write-ahead log, as a killed writer leaves
    // them, and that another program still has open.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(old.c_str(), &db), SQLITE_OK);
    // No checkpoint on close, and autocheckpoint off, so the rows stay in the log file rather than
    // the main file.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    const char* store =
        "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
        "CREATE TABLE keys(id INTEGER PRIMARY KEY,"
        "  parent INTEGER REFERENCES keys(id) ON DELETE CASCADE,"
        "  name TEXT NOT NULL COLLATE NOCASE, UNIQUE(parent, name));"
        "CREATE TABLE vals(seq INTEGER PRIMARY KEY,"
        "  key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,"
        "  name TEXT NOT NULL COLLATE NOCASE, type INTEGER NOT NULL, data BLOB NOT NULL,"
        "  UNIQUE(key, name));"
        "INSERT INTO keys VALUES(1, NULL, 'HKEY_CLASSES_ROOT'), (2, NULL, 'HKEY_CURRENT_USER'),"
        "  (3, NULL, 'HKEY_LOCAL_MACHINE'), (4, 3, 'Software');"
        "INSERT INTO vals(key, name, type, data) VALUES(4, 'Kept', 4, x'2a000000');"
        "PRAGMA user_version=2;";
    ASSERT_EQ(sqlite3_exec(db, store, nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_TRUE(fs::exists(old + "-wal"));

    // In use elsewhere: two places would give one database two logs, so it stays and is refused.
    CRegKey key;
    // While another connection holds the old store open, it is not moved: the open fails, with "in
    // use" in the last error.
    EXPECT_NE(key.Open(HKEY_LOCAL_MACHINE, "Software"), ERROR_SUCCESS);
    EXPECT_NE(platform::RegistryLastError().find("in use"), std::string::npos)
        << platform::RegistryLastError();
    EXPECT_TRUE(fs::exists(old));
    EXPECT_FALSE(fs::exists(platform::RegistryPath()));

    // Once no program has it open, the next one to start moves it, with what the log held.
    sqlite3_close(db);
    // Closing left the log in place, so the move must carry the log's writes along with the file.
    ASSERT_TRUE(fs::exists(old + "-wal"));
    // The tool moves the store and reads the value Kept from what the log held.
    auto r = RunProgram({HelperPath("corvanta-reg"), "query", "HKLM\\Software", "Kept"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "42\n");
    for (const char* suffix : {"", "-wal", "-shm"})
        EXPECT_FALSE(fs::exists(old + suffix)) << suffix;
    ASSERT_EQ(sqlite3_open_v2(platform::RegistryPath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt* kept = nullptr;
    // Opened read-only, this checks that Kept is in the moved store itself and not only in what
    // the tool printed.
    sqlite3_prepare_v2(db, "SELECT count(*) FROM vals WHERE name='Kept'", -1, &kept, nullptr);
    ASSERT_EQ(sqlite3_step(kept), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(kept, 0), 1);
    sqlite3_finalize(kept);
    sqlite3_close(db);
    // The store's folder can be searched but not listed: no picker or scan of its owner finds the
    // store's files.
    struct stat st {};
    ASSERT_EQ(stat(fs::path(platform::RegistryPath()).parent_path().c_str(), &st), 0);
    // 0300 gives the owner write and search but no read, so the folder's entries cannot be listed.
    EXPECT_EQ(st.st_mode & 0777, 0300u);
}

TEST(CorvantaReg, SetQueryExportDelete) {
    std::string reg = HelperPath("corvanta-reg");
    // Runs the tool with args, expects exit status 0 and returns its standard output.
    auto ok = [&](std::vector<std::string> args) {
        args.insert(args.begin(), reg);
        auto r = RunProgram(args);
        EXPECT_EQ(r.status, 0) << args[1] << " " << args[2];
        return r.out;
    };
    ok({"set", "HKLM\\Software\\Corvanta\\Gridvue\\Lumivues\\cam1", "Port", "dword", "9000"});
    EXPECT_EQ(ok({"query", "hklm\\software\\corvanta\\gridvue\\lumivues\\CAM1", "port"}), "9000\n");
    // "-80" is kept as the 32-bit unsigned 2^32 - 80 = 4294967216, which the export writes as
    // FFFFFFB0.
    ok({"set", "HKLM\\Software\\Corvanta\\Gridvue\\Lumivues\\cam1", "RX_MIN", "dword", "-80"});
    ok({"set", "HKLM\\Software\\Corvanta\\Gridvue\\Lumivues\\cam1", "Name", "sz", "Front \"door\""});
    // Hex bytes separated by commas, with any case of digits; the export writes them in upper case
    // as 00,AB,FF.
    ok({"set", "HKLM\\Software\\Corvanta\\Gridvue\\Lumivues\\cam1", "Blob", "binary", "00ab,FF"});
    ok({"set", "HKLM\\Software\\Corvanta\\Gridvue\\Lumivues\\cam1", "List", "multi_sz", "a", "bc"});
    // The 0x prefix is read as hex: 16, exported as 00000010; Port 9000 is exported as 00002328.
    ok({"set", "HKLM\\Software\\Corvanta\\Gridvue\\Lumivues\\cam1\\HD", "Speed", "dword", "0x10"});
    EXPECT_EQ(ok({"query", "HKLM\\Software\\Corvanta\\Gridvue\\Lumivues\\cam1", "RX_MIN"}), "4294967216\n");
    EXPECT_EQ(ok({"query", "HKLM\\Software\\Corvanta\\Gridvue\\Lumivues\\cam1", "List"}), "a\nbc\n");
    EXPECT_EQ(ok({"export", "HKLM\\Software\\Corvanta\\Gridvue\\Lumivues"}),
              "[HKEY_LOCAL_MACHINE\\Software\\Corvanta\\Gridvue\\Lumivues]\n"
              "\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Corvanta\\Gridvue\\Lumivues\\cam1]\n"
              "\"Port\"=dword:00002328\n"
              "\"RX_MIN\"=dword:FFFFFFB0\n"
              "\"Name\"=\"Front \\\"door\\\"\"\n"
              "\"Blob\"=hex:00,AB,FF\n"
              "\"List\"=multi_sz:\"a\",\"bc\"\n"
              "\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Corvanta\\Gridvue\\Lumivues\\cam1\\HD]\n"
              "\"Speed\"=dword:00000010\n"
              "\n");
    ok({"delete", "HKLM\\Software\\Corvanta\\Gridvue\\Lumivues\\cam1", "Blob"});
    ok({"delete", "HKLM\\Software\\Corvanta\\Gridvue\\Lumivues\\cam1"});
    // After deleting the key, a query on it exits with status 1.
    EXPECT_EQ(RunProgram({reg, "query", "HKLM\\Software\\Corvanta\\Gridvue\\Lumivues\\cam1"}).status, 1);
}

// Status 2 stands for bad input (a bad root, a bad path, an unknown type, bad hex, trailing
// characters, a number above 2^32 - 1, an unknown command, a root given to delete). Status 1
// stands for something missing.
TEST(CorvantaReg, BadInputChangesNothing) {
    std::string reg = HelperPath("corvanta-reg");
    ASSERT_EQ(RunProgram({reg, "set", "HKCU\\Software\\T", "v", "sz", "x"}).status, 0);
    std::string before = RunProgram({reg, "export", "HKCU\\Software"}).out;
    struct Case {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"set", "HKXX\\Software\\T", "v", "sz", "x"}, 2},
        {{"set", "HKCU\\Software\\\\T", "v", "sz", "x"}, 2},
        {{"set", "HKCU\\Software\\T", "v", "qword", "1"}, 2},
        {{"set", "HKCU\\Software\\T", "v", "binary", "0g"}, 2},
        {{"set", "HKCU\\Software\\T", "v", "binary", "abc"}, 2},
        {{"set", "HKCU\\Software\\T", "v", "dword", "12x"}, 2},
        {{"set", "HKCU\\Software\\T", "v", "dword", "4294967296"}, 2},
        {{"frobnicate"}, 2},
        {{"query", "HKCU\\Software\\T", "missing"}, 1},
        {{"query", "HKCU\\Software\\Missing"}, 1},
        {{"delete", "HKCU\\Software\\Missing"}, 1},
        {{"delete", "HKCU"}, 2},
    };
    for (auto& c : cases) {
        auto args = c.args;
        args.insert(args.begin(), reg);
        EXPECT_EQ(RunProgram(args).status, c.status)
            << c.args[0] << " " << (c.args.size() > 1 ? c.args[1] : "");
    }
    // The export is unchanged, so none of the refused calls wrote anything.
    EXPECT_EQ(RunProgram({reg, "export", "HKCU\\Software"}).out, before);
}
