// The store zeroes freed space whatever the SQLite library's own default: every connection of this
// program starts as with a library built without secure deletion (upstream's default), which
// Debian's is not.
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
