// The store zeroes freed space whatever the SQLite library's own default: every connection of this
// program starts as with a library built without secure deletion (upstream's default), which
// Debian's is not.
#include "platform/Process.h"
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <fstream>
#include <sstream>
#include <string>

// Linked with --wrap=sqlite3_open_v2: every opening, the store's too, comes here first.
extern "C" int __real_sqlite3_open_v2(const char* name, sqlite3** db, int flags, const char* vfs);
extern "C" int __wrap_sqlite3_open_v2(const char* name, sqlite3** db, int flags, const char* vfs) {
    const int rc = __real_sqlite3_open_v2(name, db, flags, vfs);
    if (rc == SQLITE_OK && db && *db)
        sqlite3_exec(*db, "PRAGMA secure_delete=0", nullptr, nullptr, nullptr);
    return rc;
}

using platform::CRegKey;

namespace {

// Whether the file holds the bytes, as another process reads it: opening and closing the store's
// files in this process would drop the store's locks on them.
bool FileHolds(const std::string& path, const std::string& bytes) {
    platform::CProcess grep;
    if (!grep.Start({"grep", "-q", "-a", "-F", "--", bytes, path})) {
        ADD_FAILURE() << "grep: " << grep.ErrorText();
        return true;
    }
    EXPECT_EQ(grep.Wait(60000), WAIT_OBJECT_0);
    const DWORD code = grep.ExitCode();
    EXPECT_TRUE(code == 0 || code == 1) << code; // 2: the file could not be read
    return code != 1;
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace

TEST(RegistrySecureDelete, ReplacedAndDeletedValuesLeaveNoClearBytesInTheFile) {
    // A secret written in the clear and then sealed, and values deleted (a small one and one that
    // spills over several pages) leave none of their bytes in the database's free space.
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Software\\Secure"), ERROR_SUCCESS);
    const std::string sealedLater = "CLEARTEXT-SEALED-7f3a9c";
    const std::string small = "CLEARTEXT-SMALL-51e0d2";
    std::string large;
    while (large.size() < 20000)
        large += "CLEARTEXT-LARGE-" + std::to_string(large.size()) + ";";
    ASSERT_EQ(key.SetValue("secret", REG_SZ, sealedLater.c_str(), sealedLater.size() + 1), ERROR_SUCCESS);
    ASSERT_EQ(key.SetValue("small", REG_BINARY, small.data(), small.size()), ERROR_SUCCESS);
    ASSERT_EQ(key.SetValue("large", REG_BINARY, large.data(), large.size()), ERROR_SUCCESS);
    const DWORD one = 1;
    ASSERT_EQ(key.SetValue("kept", REG_DWORD, &one, 4), ERROR_SUCCESS);
    const std::string sealed(sealedLater.size(), 'S');
    ASSERT_EQ(key.SetValue("secret", REG_SZ, sealed.c_str(), sealed.size() + 1), ERROR_SUCCESS);
    ASSERT_EQ(key.DeleteValue("small"), ERROR_SUCCESS);
    ASSERT_EQ(key.DeleteValue("large"), ERROR_SUCCESS);

    // Everything written reaches the file itself.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(platform::RegistryPath().c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    const std::string file = Slurp(platform::RegistryPath());
    ASSERT_FALSE(file.empty());
    for (const std::string& gone : {sealedLater, small, std::string("CLEARTEXT-LARGE-")})
        EXPECT_EQ(file.find(gone), std::string::npos) << gone;
    DWORD type = 0;
    std::string data;
    ASSERT_EQ(key.QueryValue("secret", type, data), ERROR_SUCCESS);
    EXPECT_EQ(data, sealed + '\0');
}

TEST(RegistrySecureDelete, ASealedOrDeletedSecretLeavesTheFilesWhileTheStoreIsOpen) {
    // Clear values that an earlier run left in the main file (its exit folded the log in), and one
    // written in clear by this run; the store stays open, as in a running camera.
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Software\\Running"), ERROR_SUCCESS);
    CRegKey host;
    ASSERT_EQ(host.Create(key, "Host"), ERROR_SUCCESS);
    const std::string sealedLater = "CLEARTEXT-PASSWORD-4b1e9a", deleted = "CLEARTEXT-DELETED-83c2f0",
                      inTree = "CLEARTEXT-TREE-0d77e1", thisRun = "CLEARTEXT-THIS-RUN-5fa0c3";
    auto text = [](CRegKey& k, const char* name, const std::string& value) {
        return k.SetValue(name, REG_SZ, value.c_str(), value.size() + 1);
    };
    ASSERT_EQ(text(key, "Password", sealedLater), ERROR_SUCCESS);
    ASSERT_EQ(text(key, "Other", deleted), ERROR_SUCCESS);
    ASSERT_EQ(text(host, "Password", inTree), ERROR_SUCCESS);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(platform::RegistryPath().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    const std::string file = platform::RegistryPath(), log = file + "-wal";
    for (const std::string& clear : {sealedLater, deleted, inTree})
        ASSERT_TRUE(FileHolds(file, clear)) << clear;
    ASSERT_EQ(text(key, "Session", thisRun), ERROR_SUCCESS);
    ASSERT_TRUE(FileHolds(log, thisRun));

    // Sealed as a settings save seals (in a batch), deleted, deleted with their key.
    {
        platform::CRegBatch batch;
        ASSERT_EQ(text(key, "Password", "sealed-v1:" + std::string(40, 'A')), ERROR_SUCCESS);
        ASSERT_EQ(text(key, "Session", "sealed-v1:" + std::string(40, 'B')), ERROR_SUCCESS);
        ASSERT_EQ(batch.Commit(), ERROR_SUCCESS);
    }
    ASSERT_EQ(key.DeleteValue("Other"), ERROR_SUCCESS);
    ASSERT_EQ(key.DeleteTree("Host"), ERROR_SUCCESS);
    for (const std::string& clear : {sealedLater, deleted, inTree, thisRun}) {
        EXPECT_FALSE(FileHolds(file, clear)) << clear;
        EXPECT_FALSE(FileHolds(log, clear)) << clear;
    }
    DWORD type = 0;
    std::string data;
    ASSERT_EQ(key.QueryValue("Password", type, data), ERROR_SUCCESS);
    EXPECT_EQ(data, "sealed-v1:" + std::string(40, 'A') + '\0');
}
