#include "platform/Registry.h"

#include "platform/DataRoot.h"
#include "platform/NamedObject.h"
#include "platform/Threads.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace platform {

namespace {

constexpr int kSchemaVersion = 2;
constexpr int kBusyTimeoutMs = 30000;
// The store's folder under the data root. Its mode lets the owner make and open files in it by name
// but not list it, so no file picker or scan of the user's can reach the store's files.
constexpr const char* kStoreFolder = ".registry";
constexpr mode_t kStoreFolderMode = 0300;

// The text every sealed secret begins with (common/Secret.h): writing one is the moment a secret
// stored in the clear is replaced.
constexpr std::string_view kSealedPrefix = "sealed-v1:";

bool IsSealedValue(const void* data, std::size_t size) {
    return size >= kSealedPrefix.size() && std::memcmp(data, kSealedPrefix.data(), kSealedPrefix.size()) == 0;
}

std::atomic<bool> g_readOnly{false};

bool IsWriteAccess(DWORD access) {
    return (access & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY)) != 0;
}
bool IsReadAccess(DWORD access) {
    return (access & (KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS)) != 0;
}

// The answer of a read through a key handle before it looks at the store.
LONG ReadableKey(bool open, DWORD access) {
    if (!open)
        return ERROR_INVALID_HANDLE;
    return IsReadAccess(access) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

// Hands bytes to a caller's buffer as the registry does: size learns what is needed; a buffer that
// is too small (or none) gets nothing, ERROR_MORE_DATA when there was one.
LONG CopyToBuffer(const std::string& bytes, void* data, DWORD* size) {
    if (!size)
        return ERROR_SUCCESS;
    const DWORD needed = static_cast<DWORD>(bytes.size());
    if (data && *size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (data && needed)
        std::memcpy(data, bytes.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

// A name into a caller's buffer of nameChars characters, with its terminating zero.
LONG CopyName(const std::string& text, char* name, DWORD* nameChars) {
    if (text.size() + 1 > *nameChars)
        return ERROR_MORE_DATA;
    std::memcpy(name, text.data(), text.size());
    name[text.size()] = '\0';
    *nameChars = static_cast<DWORD>(text.size());
    return ERROR_SUCCESS;
}

LONG MapSqlite(int rc, bool writing) {
    switch (rc & 0xff) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW:
        return ERROR_SUCCESS;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return ERROR_BADDB;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return ERROR_ACCESS_DENIED;
    case SQLITE_NOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_TOOBIG:
        return ERROR_INVALID_PARAMETER;
    case SQLITE_CONSTRAINT:
        // The only constraint a correct caller can hit is the parent key having been deleted.
        return ERROR_KEY_DELETED;
    default:
        return writing ? ERROR_CANTWRITE : ERROR_CANTREAD;
    }
}

} // namespace

LONG SplitRegKeyPath(std::string_view path, std::vector<std::string_view>& out) {
    out.clear();
    if (!path.empty() && path.back() == '\\')
        path.remove_suffix(1);
    if (path.empty())
        return ERROR_SUCCESS;
    std::size_t start = 0;
    while (true) {
        std::size_t sep = path.find('\\', start);
        std::string_view element = path.substr(start, sep == std::string_view::npos ? sep : sep - start);
        if (element.empty() || element.size() > kMaxKeyNameChars)
            return ERROR_INVALID_PARAMETER;
        out.push_back(element);
        if (sep == std::string_view::npos)
            break;
        start = sep + 1;
    }
    return ERROR_SUCCESS;
}

bool ParseRegKeyPath(std::string_view text, HKEY& root, std::string_view& path) {
    std::size_t sep = text.find('\\');
    if (!ParseRegRoot(text.substr(0, sep), root))
        return false;
    path = sep == std::string_view::npos ? std::string_view() : text.substr(sep + 1);
    std::vector<std::string_view> names;
    if (SplitRegKeyPath(path, names) != ERROR_SUCCESS)
        return false;
    if (!path.empty() && path.back() == '\\')
        path.remove_suffix(1);
    return true;
}

namespace Internal {

class RegistryStore {
public:
    static std::shared_ptr<RegistryStore> Get();

    explicit RegistryStore(std::string path, bool readOnly) : m_path(std::move(path)), m_readOnly(readOnly) {}
    ~RegistryStore() {
        for (auto& [sql, stmt] : m_stmts)
            sqlite3_finalize(stmt);
        if (m_db)
            sqlite3_close_v2(m_db);
    }

    const std::string& Path() const { return m_path; }
    bool ReadOnly() const { return m_readOnly; }
    const std::string& Error() const { return m_error; }
    LONG OpenError() const { return m_openError; }

    std::recursive_mutex& Mutex() { return m_mutex; }

    // A prepared statement that resets itself when it goes out of scope.
    class Stmt {
    public:
        Stmt(RegistryStore& store, const char* sql) : m_store(store), m_stmt(store.Prepare(sql)) {}
        ~Stmt() {
            if (m_stmt) {
                sqlite3_reset(m_stmt);
                sqlite3_clear_bindings(m_stmt);
            }
        }
        Stmt& Bind(int i, std::int64_t v) {
            if (m_stmt)
                sqlite3_bind_int64(m_stmt, i, v);
            return *this;
        }
        Stmt& Bind(int i, std::string_view text) {
            if (m_stmt)
                sqlite3_bind_text(m_stmt, i, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
            return *this;
        }
        Stmt& BindBlob(int i, const void* data, std::size_t size) {
            if (m_stmt)
                sqlite3_bind_blob64(m_stmt, i, size ? data : "", size, SQLITE_STATIC);
            return *this;
        }
        int Step() {
            if (!m_stmt)
                return m_store.m_prepareRc ? m_store.m_prepareRc : SQLITE_ERROR;
            int rc = sqlite3_step(m_stmt);
            if (rc != SQLITE_ROW && rc != SQLITE_DONE)
                m_store.NoteError(rc);
            return rc;
        }
        std::int64_t Int(int col) const { return sqlite3_column_int64(m_stmt, col); }
        std::string_view Text(int col) const {
            auto p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col));
            return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, col)))
                     : std::string_view();
        }
        std::string_view Blob(int col) const {
            auto p = static_cast<const char*>(sqlite3_column_blob(m_stmt, col));
            return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, col)))
                     : std::string_view();
        }

    private:
        RegistryStore& m_store;
        sqlite3_stmt* m_stmt;
    };

    bool Open();

    // Runs fn inside a write transaction, unless a batch of this thread already holds one.
    template <typename Fn> LONG Write(Fn&& fn) {
        if (m_readOnly)
            return ERROR_ACCESS_DENIED;
        if (m_txDepth > 0)
            return m_batchAborted ? ERROR_CANTWRITE : fn();
        int rc = Exec("BEGIN IMMEDIATE");
        if (rc != SQLITE_OK)
            return MapSqlite(rc, true);
        LONG result = fn();
        if (result == ERROR_SUCCESS) {
            rc = Exec("COMMIT");
            if (rc == SQLITE_OK) {
                FoldInIfFreed();
                return ERROR_SUCCESS;
            }
            result = MapSqlite(rc, true);
        }
        Exec("ROLLBACK");
        m_freedSecret = false;
        return result;
    }

    LONG BeginBatch() {
        if (m_readOnly)
            return ERROR_ACCESS_DENIED;
        if (m_txDepth++ > 0)
            return ERROR_SUCCESS;
        m_batchAborted = false;
        int rc = Exec("BEGIN IMMEDIATE");
        if (rc != SQLITE_OK) {
            m_batchAborted = true;
            return MapSqlite(rc, true);
        }
        return ERROR_SUCCESS;
    }

    LONG EndBatch(bool commit) {
        if (m_readOnly)
            return ERROR_ACCESS_DENIED;
        if (!commit)
            m_batchAborted = true;
        if (--m_txDepth > 0)
            return ERROR_SUCCESS;
        if (!sqlite3_get_autocommit(m_db) && !m_batchAborted) {
            int rc = Exec("COMMIT");
            if (rc == SQLITE_OK) {
                FoldInIfFreed();
                return ERROR_SUCCESS;
            }
            Exec("ROLLBACK");
            m_freedSecret = false;
            return MapSqlite(rc, true);
        }
        if (!sqlite3_get_autocommit(m_db))
            Exec("ROLLBACK");
        m_freedSecret = false;
        return commit ? ERROR_CANTWRITE : ERROR_SUCCESS;
    }

    // The transaction under way replaces a value by a sealed secret or deletes values or keys: what
    // it frees may be a secret's clear bytes.
    void NoteFreedSecret() { m_freedSecret = true; }

    std::int64_t Changes() const { return sqlite3_changes64(m_db); }

    bool KeyExists(std::int64_t id) {
        Stmt q(*this, "SELECT 1 FROM keys WHERE id=?1");
        q.Bind(1, id);
        return q.Step() == SQLITE_ROW;
    }

    // The code for "not there": the key itself may have been deleted under the handle.
    LONG Missing(std::int64_t id, LONG whenKeyExists) {
        return KeyExists(id) ? whenKeyExists : ERROR_KEY_DELETED;
    }

    LONG FindChild(std::int64_t parent, std::string_view name, std::int64_t& id) {
        Stmt q(*this, "SELECT id FROM keys WHERE parent=?1 AND name=?2");
        q.Bind(1, parent).Bind(2, name);
        int rc = q.Step();
        if (rc == SQLITE_ROW) {
            id = q.Int(0);
            return ERROR_SUCCESS;
        }
        return rc == SQLITE_DONE ? ERROR_FILE_NOT_FOUND : MapSqlite(rc, false);
    }

    LONG Resolve(std::int64_t from, std::string_view path, std::int64_t& id) {
        std::vector<std::string_view> parts;
        if (LONG err = SplitRegKeyPath(path, parts))
            return err;
        if (!KeyExists(from))
            return ERROR_KEY_DELETED;
        id = from;
        for (auto part : parts)
            if (LONG err = FindChild(id, part, id))
                return err;
        return ERROR_SUCCESS;
    }

    LONG CreatePath(std::int64_t from, std::string_view path, std::int64_t& id, bool& created) {
        std::vector<std::string_view> parts;
        if (LONG err = SplitRegKeyPath(path, parts))
            return err;
        created = false;
        std::int64_t cur = from;
        if (!KeyExists(cur))
            return ERROR_KEY_DELETED;
        std::size_t i = 0;
        for (; i < parts.size(); ++i) {
            LONG err = FindChild(cur, parts[i], cur);
            if (err == ERROR_FILE_NOT_FOUND)
                break;
            if (err)
                return err;
        }
        if (i == parts.size()) {
            id = cur;
            return ERROR_SUCCESS;
        }
        return Write([&]() -> LONG {
            // Look again inside the transaction: another process may have created it meanwhile.
            std::int64_t at = cur;
            for (std::size_t j = i; j < parts.size(); ++j) {
                LONG err = FindChild(at, parts[j], at);
                if (err == ERROR_SUCCESS)
                    continue;
                if (err != ERROR_FILE_NOT_FOUND)
                    return err;
                Stmt ins(*this, "INSERT INTO keys(parent, name) VALUES(?1, ?2)");
                ins.Bind(1, at).Bind(2, parts[j]);
                int rc = ins.Step();
                if (rc != SQLITE_DONE)
                    return MapSqlite(rc, true);
                at = sqlite3_last_insert_rowid(m_db);
                created = true;
            }
            id = at;
            return ERROR_SUCCESS;
        });
    }

private:
    sqlite3_stmt* Prepare(const char* sql) {
        if (!m_db)
            return nullptr;
        auto it = m_stmts.find(sql);
        if (it != m_stmts.end())
            return it->second;
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
        if (rc != SQLITE_OK) {
            m_prepareRc = rc;
            NoteError(rc);
            return nullptr;
        }
        m_stmts.emplace(sql, stmt);
        return stmt;
    }

    // One statement without results, prepared once (BEGIN, COMMIT, ROLLBACK run for every write).
    int Exec(const char* sql) {
        sqlite3_stmt* stmt = Prepare(sql);
        if (!stmt)
            return m_prepareRc ? m_prepareRc : SQLITE_ERROR;
        int rc = sqlite3_step(stmt);
        sqlite3_reset(stmt);
        if (rc == SQLITE_DONE || rc == SQLITE_ROW)
            return SQLITE_OK;
        NoteError(rc);
        return rc;
    }

    // Secure deletion zeroes freed space in the pages the transaction wrote, but those pages sit in
    // the write-ahead log while the main file keeps the old ones, clear bytes and all, until a
    // checkpoint (which otherwise comes only after a thousand pages, or when the last connection
    // closes). So after such a transaction the log is folded in at once and emptied, also of the
    // older page images it holds. Waits at most the busy time-out (30 s) for other connections'
    // readers and writers; past it, as much as they allow is folded in, and the rest at the next.
    void FoldInIfFreed() {
        if (!m_freedSecret)
            return;
        m_freedSecret = false;
        int logFrames = 0, folded = 0;
        const int rc =
            sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &logFrames, &folded);
        if (rc != SQLITE_OK)
            std::fprintf(stderr, "{ registry store %s: the write-ahead log was not folded in: %s }\n",
                         m_path.c_str(), sqlite3_errstr(rc));
    }

    void NoteError(int rc) {
        int primary = rc & 0xff;
        if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_IOERR ||
            primary == SQLITE_CANTOPEN)
            m_error = "registry store " + m_path + ": " + (m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc));
    }

    std::string m_path;
    bool m_readOnly = false;
    sqlite3* m_db = nullptr;
    std::string m_error;
    LONG m_openError = ERROR_SUCCESS;
    int m_prepareRc = SQLITE_OK;
    std::recursive_mutex m_mutex;
    std::unordered_map<const char*, sqlite3_stmt*> m_stmts;
    int m_txDepth = 0;
    bool m_batchAborted = false;
    bool m_freedSecret = false;
};

namespace {

// The schema. Version 1 numbered values with AUTOINCREMENT and kept a second index on them; both
// cost a page per write and neither is needed: a new rowid is always above every existing one, so
// seq keeps the creation order, and UNIQUE(key, name) finds a key's values.
constexpr const char* kCreateSchema = "CREATE TABLE IF NOT EXISTS keys("
                                      "  id INTEGER PRIMARY KEY,"
                                      "  parent INTEGER REFERENCES keys(id) ON DELETE CASCADE,"
                                      "  name TEXT NOT NULL COLLATE NOCASE,"
                                      "  UNIQUE(parent, name));"
                                      "CREATE TABLE IF NOT EXISTS vals("
                                      "  seq INTEGER PRIMARY KEY,"
                                      "  key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,"
                                      "  name TEXT NOT NULL COLLATE NOCASE,"
                                      "  type INTEGER NOT NULL,"
                                      "  data BLOB NOT NULL,"
                                      "  UNIQUE(key, name));"
                                      "INSERT OR IGNORE INTO keys(id, parent, name) VALUES"
                                      "  (1, NULL, 'HKEY_CLASSES_ROOT'), (2, NULL, 'HKEY_CURRENT_USER'),"
                                      "  (3, NULL, 'HKEY_LOCAL_MACHINE');"
                                      "PRAGMA user_version=2;";

constexpr const char* kMigrateFrom1 = "CREATE TABLE vals_v2("
                                      "  seq INTEGER PRIMARY KEY,"
                                      "  key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,"
                                      "  name TEXT NOT NULL COLLATE NOCASE,"
                                      "  type INTEGER NOT NULL,"
                                      "  data BLOB NOT NULL,"
                                      "  UNIQUE(key, name));"
                                      "INSERT INTO vals_v2(seq, key, name, type, data)"
                                      "  SELECT seq, key, name, type, data FROM vals;"
                                      "DROP TABLE vals;"
                                      "ALTER TABLE vals_v2 RENAME TO vals;"
                                      "PRAGMA user_version=2;";

int UserVersion(sqlite3* db, int& version) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &stmt, nullptr);
    if (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        version = sqlite3_column_int(stmt, 0);
        rc = SQLITE_OK;
    }
    sqlite3_finalize(stmt);
    return rc;
}

// Makes the file owner-only (0600) from its first byte, before SQLite creates it (SQLite gives its
// -wal and -shm files the database's mode), and takes back what an older version left readable.
// errno when the file cannot be made or is not a plain file of ours. Files that exist are never
// opened here: closing a descriptor would drop the locks SQLite holds on them in this process.
int MakeOwnerOnly(const std::string& path, bool create) {
    if (create) {
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            close(fd);
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        return errno == ENOENT && !create ? 0 : errno;
    if (!S_ISREG(st.st_mode))
        return ELOOP;
    if (st.st_uid != geteuid())
        return EACCES;
    // The folder is ours and nobody else may write it, so the name cannot change under us.
    if ((st.st_mode & 077) != 0 && chmod(path.c_str(), 0600) != 0)
        return errno;
    return 0;
}

// Keeps the store's folder unlistable (a folder that was made 0700, or opened up by hand, is closed
// again). errno when it is not a folder of ours.
int CloseStoreFolder(const std::string& folder) {
    struct stat st {};
    if (lstat(folder.c_str(), &st) != 0)
        return errno;
    if (!S_ISDIR(st.st_mode))
        return ENOTDIR;
    if (st.st_uid != geteuid())
        return EACCES;
    if ((st.st_mode & 07777) != kStoreFolderMode && chmod(folder.c_str(), kStoreFolderMode) != 0)
        return errno;
    return 0;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// Older versions kept the store at the top of the data root, where a file picker or a scan of the
// root opens and closes its files, and a close anywhere in a process drops the locks SQLite holds
// on them there. Such a store is moved into the store's folder once, by rename:
//   1. Every program of this version looks at the old place only here, under the move lock (a lock
//      file in the store's folder; waited for at most the store's busy time-out).
//   2. Under the lock: nothing to do when the store's folder holds a store or the old place none.
//   3. The old store is opened and closed by SQLite, which folds a write-ahead log left by a killed
//      writer into it and, as its last user, deletes the log and its shared memory.
//   4. A log or shared memory still there means another program has the old store open: it is left
//      where it is and refused (EBUSY, with why), since two places would give one database two logs.
//   5. Else the file is renamed into the folder.
int MoveOlderStore(const std::string& root, const std::string& folder, const std::string& path,
                   std::string& why) {
    const std::string old = root + "/registry.db";
    if (Exists(path) || !Exists(old))
        return 0;
    const std::string lockPath = folder + "/move.lock";
    const int lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock < 0) {
        const int err = errno;
        why = "cannot open " + lockPath + ": " + SystemErrorText(err);
        return err;
    }
    int err = 0;
    for (int waited = 0; flock(lock, LOCK_EX | LOCK_NB) != 0; waited += 10) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            err = errno;
            break;
        }
        if (waited >= kBusyTimeoutMs) {
            err = EBUSY;
            break;
        }
        usleep(10000);
    }
    if (err != 0) {
        close(lock);
        why = "cannot lock " + lockPath + ": " + SystemErrorText(err);
        return err;
    }
    struct stat st {};
    if (!Exists(path) && lstat(old.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
            err = S_ISREG(st.st_mode) ? EACCES : ELOOP;
            why = old + " is not a plain file of this user";
        } else {
            sqlite3* db = nullptr;
            if (sqlite3_open_v2(old.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) ==
                SQLITE_OK) {
                sqlite3_busy_timeout(db, kBusyTimeoutMs);
                // Reading runs the log's recovery. A file that is no database moves as it is and is
                // reported where it lands.
                int version = 0;
                UserVersion(db, version);
            }
            sqlite3_close_v2(db);
            if (Exists(old + "-wal") || Exists(old + "-shm")) {
                err = EBUSY;
                why = "the store " + old +
                      " of an older version is in use by another program: end the "
                      "suite's programs and start again";
            } else if (rename(old.c_str(), path.c_str()) != 0) {
                err = errno;
                why = "cannot move " + old + " to " + path + ": " + SystemErrorText(err);
            }
        }
    }
    close(lock);
    return err;
}

} // namespace

bool RegistryStore::Open() {
    auto refuse = [&](LONG code, const std::string& why) {
        m_openError = code;
        m_error = "registry store " + m_path + ": " + why;
        if (m_db) {
            sqlite3_close_v2(m_db);
            m_db = nullptr;
        }
        return false;
    };
    int err = 0;
    const std::string root = PrivateDir("", &err);
    const std::string folder = root.empty() ? root : PrivateDir(kStoreFolder, &err);
    if (folder.empty())
        return refuse(Internal::ErrorFromErrno(err),
                      err == EACCES ? DataRootProblem() : "data root: " + SystemErrorText(err));
    if ((err = CloseStoreFolder(folder)) != 0)
        return refuse(Internal::ErrorFromErrno(err),
                      "cannot keep " + folder + " to the store alone: " + SystemErrorText(err));
    std::string why;
    if ((err = MoveOlderStore(root, folder, m_path, why)) != 0)
        return refuse(Internal::ErrorFromErrno(err), why);
    struct stat st {};
    if (m_readOnly && stat(m_path.c_str(), &st) != 0)
        return refuse(ERROR_FILE_NOT_FOUND, "no such file");
    if (!m_readOnly) {
        for (const char* suffix : {"", "-wal", "-shm"})
            if ((err = MakeOwnerOnly(m_path + suffix, *suffix == '\0')) != 0)
                return refuse(Internal::ErrorFromErrno(err), std::string("cannot make ") + m_path + suffix +
                                                                 " owner-only: " + SystemErrorText(err));
    }
    int flags = m_readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    int rc = sqlite3_open_v2(m_path.c_str(), &m_db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    auto fail = [&](int code) {
        LONG mapped = MapSqlite(code, !m_readOnly);
        return refuse(mapped == ERROR_SUCCESS ? ERROR_BADDB : mapped,
                      m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(code));
    };
    if (rc != SQLITE_OK)
        return fail(rc);
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    sqlite3_extended_result_codes(m_db, 1);

    // Reading the schema version also proves the file is a database we can read.
    int version = 0;
    if ((rc = UserVersion(m_db, version)) != SQLITE_OK)
        return fail(rc);
    if (version > kSchemaVersion)
        return refuse(ERROR_BADDB, "written by a newer version (schema " + std::to_string(version) + ")");
    if (!m_readOnly) {
        // Switching to WAL needs a moment alone with the file; the busy handler does not cover it.
        for (int attempt = 0; attempt < 200; ++attempt) {
            rc = sqlite3_exec(m_db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
            if ((rc & 0xff) != SQLITE_BUSY && (rc & 0xff) != SQLITE_LOCKED)
                break;
            sqlite3_sleep(10);
        }
        if (rc != SQLITE_OK)
            return fail(rc);
    }
    // Freed space is zeroed: a value replaced by its sealed form, or deleted, leaves no clear bytes
    // in the file's free pages.
    sqlite3_exec(m_db, "PRAGMA foreign_keys=ON; PRAGMA synchronous=NORMAL; PRAGMA secure_delete=ON", nullptr,
                 nullptr, nullptr);
    if (version < kSchemaVersion && !m_readOnly) {
        // Made or brought up to date in one transaction, after looking again inside it: another
        // process may have done it meanwhile.
        if ((rc = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr)) != SQLITE_OK)
            return fail(rc);
        if ((rc = UserVersion(m_db, version)) == SQLITE_OK && version < kSchemaVersion)
            rc = sqlite3_exec(m_db, version == 0 ? kCreateSchema : kMigrateFrom1, nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            return fail(rc);
        }
    } else if (version == 0) {
        // Read-only and never initialised; a version-1 file reads as it is (same columns).
        return refuse(ERROR_BADDB, "empty or not initialised");
    }
    return true;
}

std::shared_ptr<RegistryStore> RegistryStore::Get() {
    static std::mutex mutex;
    static std::shared_ptr<RegistryStore> current;
    std::string path = RegistryPath();
    bool readOnly = g_readOnly.load();
    std::lock_guard lock(mutex);
    if (!current || current->Path() != path || current->ReadOnly() != readOnly) {
        auto store = std::make_shared<RegistryStore>(path, readOnly);
        store->Open();
        current = std::move(store);
    }
    return current;
}

} // namespace Internal

using Internal::RegistryStore;
using Stmt = RegistryStore::Stmt;

std::string RegistryPath() {
    return DataRoot() + "/" + kStoreFolder + "/registry.db";
}

std::string RegistryLastError() {
    return RegistryStore::Get()->Error();
}

void RegistrySetReadOnly(bool readOnly) {
    g_readOnly = readOnly;
}

bool ParseRegRoot(std::string_view text, HKEY& root) {
    auto eq = [&](std::string_view name) {
        return text.size() == name.size() &&
               std::equal(text.begin(), text.end(), name.begin(),
                          [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == b; });
    };
    if (eq("HKLM") || eq("HKEY_LOCAL_MACHINE"))
        root = HKEY_LOCAL_MACHINE;
    else if (eq("HKCU") || eq("HKEY_CURRENT_USER"))
        root = HKEY_CURRENT_USER;
    else if (eq("HKCR") || eq("HKEY_CLASSES_ROOT"))
        root = HKEY_CLASSES_ROOT;
    else
        return false;
    return true;
}

const char* RegRootName(HKEY root) {
    switch (root) {
    case HKEY_LOCAL_MACHINE:
        return "HKEY_LOCAL_MACHINE";
    case HKEY_CURRENT_USER:
        return "HKEY_CURRENT_USER";
    case HKEY_CLASSES_ROOT:
        return "HKEY_CLASSES_ROOT";
    }
    return "";
}

CRegKey::CRegKey() = default;
CRegKey::~CRegKey() = default;
CRegKey::CRegKey(CRegKey&&) noexcept = default;
CRegKey& CRegKey::operator=(CRegKey&&) noexcept = default;

void CRegKey::Close() {
    m_store.reset();
    m_id = 0;
    m_access = 0;
}

namespace {

bool ValidRoot(HKEY root) {
    return root == HKEY_LOCAL_MACHINE || root == HKEY_CURRENT_USER || root == HKEY_CLASSES_ROOT;
}

// Steps a read of the key to its row: ERROR_SUCCESS with q on it; no row answers `missing` (or that
// the key itself is gone, as the store tells it), a failed step the store's error.
LONG StepToRow(RegistryStore& store, std::int64_t key, RegistryStore::Stmt& q, LONG missing) {
    const int rc = q.Step();
    if (rc == SQLITE_DONE)
        return store.Missing(key, missing);
    return rc == SQLITE_ROW ? ERROR_SUCCESS : MapSqlite(rc, false);
}

} // namespace

LONG CRegKey::Create(HKEY root, std::string_view path, DWORD access, DWORD* disposition) {
    if (!ValidRoot(root))
        return ERROR_INVALID_HANDLE;
    CRegKey rootKey;
    rootKey.m_store = RegistryStore::Get();
    rootKey.m_id = root;
    rootKey.m_access = KEY_ALL_ACCESS;
    return Create(rootKey, path, access, disposition);
}

LONG CRegKey::Create(const CRegKey& parent, std::string_view path, DWORD access, DWORD* disposition) {
    if (!parent.m_store)
        return ERROR_INVALID_HANDLE;
    auto store = parent.m_store;
    if (store->OpenError())
        return store->OpenError();
    std::lock_guard lock(store->Mutex());
    std::int64_t id = 0;
    bool created = false;
    LONG err = store->CreatePath(parent.m_id, path, id, created);
    if (err)
        return err;
    Close();
    m_store = store;
    m_id = id;
    m_access = store->ReadOnly() ? (access & ~(KEY_SET_VALUE | KEY_CREATE_SUB_KEY)) : access;
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

LONG CRegKey::Open(HKEY root, std::string_view path, DWORD access) {
    if (!ValidRoot(root))
        return ERROR_INVALID_HANDLE;
    CRegKey rootKey;
    rootKey.m_store = RegistryStore::Get();
    rootKey.m_id = root;
    rootKey.m_access = KEY_ALL_ACCESS;
    return Open(rootKey, path, access);
}

LONG CRegKey::Open(const CRegKey& parent, std::string_view path, DWORD access) {
    if (!parent.m_store)
        return ERROR_INVALID_HANDLE;
    auto store = parent.m_store;
    if (store->OpenError())
        return store->OpenError();
    if (store->ReadOnly() && IsWriteAccess(access) && !IsReadAccess(access))
        return ERROR_ACCESS_DENIED;
    std::lock_guard lock(store->Mutex());
    std::int64_t id = 0;
    if (LONG err = store->Resolve(parent.m_id, path, id))
        return err;
    Close();
    m_store = store;
    m_id = id;
    m_access = store->ReadOnly() ? (access & ~(KEY_SET_VALUE | KEY_CREATE_SUB_KEY)) : access;
    return ERROR_SUCCESS;
}

LONG CRegKey::QueryValue(std::string_view name, DWORD* type, void* data, DWORD* size) const {
    if (LONG err = ReadableKey(m_store != nullptr, m_access))
        return err;
    if (data && !size)
        return ERROR_INVALID_PARAMETER;
    DWORD found = 0;
    std::string bytes;
    if (LONG err = QueryValue(name, found, bytes))
        return err;
    if (type)
        *type = found;
    return CopyToBuffer(bytes, data, size);
}

LONG CRegKey::QueryValue(std::string_view name, DWORD& type, std::string& data) const {
    if (LONG err = ReadableKey(m_store != nullptr, m_access))
        return err;
    std::lock_guard lock(m_store->Mutex());
    Stmt q(*m_store, "SELECT type, data FROM vals WHERE key=?1 AND name=?2");
    q.Bind(1, m_id).Bind(2, name);
    if (LONG err = StepToRow(*m_store, m_id, q, ERROR_FILE_NOT_FOUND))
        return err;
    type = static_cast<DWORD>(q.Int(0));
    data.assign(q.Blob(1));
    return ERROR_SUCCESS;
}

LONG CRegKey::SetValue(std::string_view name, DWORD type, const void* data, std::size_t size) {
    if (!m_store)
        return ERROR_INVALID_HANDLE;
    if (!(m_access & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    if (name.size() > kMaxValueNameChars || size > kMaxValueBytes || (size && !data))
        return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(m_store->Mutex());
    return m_store->Write([&]() -> LONG {
        // An existing value keeps its place in the enumeration and the case of its name.
        Stmt q(*m_store, "INSERT INTO vals(key, name, type, data) VALUES(?1, ?2, ?3, ?4) "
                         "ON CONFLICT(key, name) DO UPDATE SET type=excluded.type, data=excluded.data");
        q.Bind(1, m_id).Bind(2, name).Bind(3, static_cast<std::int64_t>(type)).BindBlob(4, data, size);
        int rc = q.Step();
        if (rc != SQLITE_DONE)
            return MapSqlite(rc, true);
        if (IsSealedValue(data, size))
            m_store->NoteFreedSecret();
        return ERROR_SUCCESS;
    });
}

LONG CRegKey::DeleteValue(std::string_view name) {
    if (!m_store)
        return ERROR_INVALID_HANDLE;
    if (!(m_access & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    std::lock_guard lock(m_store->Mutex());
    return m_store->Write([&]() -> LONG {
        Stmt q(*m_store, "DELETE FROM vals WHERE key=?1 AND name=?2");
        q.Bind(1, m_id).Bind(2, name);
        int rc = q.Step();
        if (rc != SQLITE_DONE)
            return MapSqlite(rc, true);
        if (!m_store->Changes())
            return m_store->Missing(m_id, ERROR_FILE_NOT_FOUND);
        m_store->NoteFreedSecret();
        return ERROR_SUCCESS;
    });
}

LONG CRegKey::EnumValue(DWORD index, char* name, DWORD* nameChars, DWORD* type, void* data,
                        DWORD* size) const {
    if (LONG err = ReadableKey(m_store != nullptr, m_access))
        return err;
    if (!name || !nameChars || (data && !size))
        return ERROR_INVALID_PARAMETER;
    std::string found;
    DWORD foundType = 0;
    std::string bytes;
    if (LONG err = EnumValue(index, found, foundType, bytes))
        return err;
    if (LONG err = CopyName(found, name, nameChars))
        return err;
    if (type)
        *type = foundType;
    return CopyToBuffer(bytes, data, size);
}

LONG CRegKey::EnumValue(DWORD index, std::string& name, DWORD& type, std::string& data) const {
    if (LONG err = ReadableKey(m_store != nullptr, m_access))
        return err;
    std::lock_guard lock(m_store->Mutex());
    Stmt q(*m_store, "SELECT name, type, data FROM vals WHERE key=?1 ORDER BY seq LIMIT 1 OFFSET ?2");
    q.Bind(1, m_id).Bind(2, static_cast<std::int64_t>(index));
    if (LONG err = StepToRow(*m_store, m_id, q, ERROR_NO_MORE_ITEMS))
        return err;
    name.assign(q.Text(0));
    type = static_cast<DWORD>(q.Int(1));
    data.assign(q.Blob(2));
    return ERROR_SUCCESS;
}

LONG CRegKey::EnumKey(DWORD index, std::string& name) const {
    if (LONG err = ReadableKey(m_store != nullptr, m_access))
        return err;
    std::lock_guard lock(m_store->Mutex());
    Stmt q(*m_store, "SELECT name FROM keys WHERE parent=?1 ORDER BY name LIMIT 1 OFFSET ?2");
    q.Bind(1, m_id).Bind(2, static_cast<std::int64_t>(index));
    if (LONG err = StepToRow(*m_store, m_id, q, ERROR_NO_MORE_ITEMS))
        return err;
    name.assign(q.Text(0));
    return ERROR_SUCCESS;
}

LONG CRegKey::EnumKey(DWORD index, char* name, DWORD* nameChars) const {
    if (!name || !nameChars)
        return ERROR_INVALID_PARAMETER;
    std::string found;
    if (LONG err = EnumKey(index, found))
        return err;
    return CopyName(found, name, nameChars);
}

LONG CRegKey::QueryInfo(DWORD* subKeys, DWORD* values) const {
    if (LONG err = ReadableKey(m_store != nullptr, m_access))
        return err;
    std::lock_guard lock(m_store->Mutex());
    if (!m_store->KeyExists(m_id))
        return ERROR_KEY_DELETED;
    if (subKeys) {
        Stmt q(*m_store, "SELECT count(*) FROM keys WHERE parent=?1");
        q.Bind(1, m_id);
        int rc = q.Step();
        if (rc != SQLITE_ROW)
            return MapSqlite(rc, false);
        *subKeys = static_cast<DWORD>(q.Int(0));
    }
    if (values) {
        Stmt q(*m_store, "SELECT count(*) FROM vals WHERE key=?1");
        q.Bind(1, m_id);
        int rc = q.Step();
        if (rc != SQLITE_ROW)
            return MapSqlite(rc, false);
        *values = static_cast<DWORD>(q.Int(0));
    }
    return ERROR_SUCCESS;
}

LONG CRegKey::DeleteSubKey(std::string_view path) {
    if (!m_store)
        return ERROR_INVALID_HANDLE;
    if (!IsWriteAccess(m_access))
        return ERROR_ACCESS_DENIED;
    std::vector<std::string_view> parts;
    if (LONG err = SplitRegKeyPath(path, parts))
        return err;
    if (parts.empty())
        return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(m_store->Mutex());
    return m_store->Write([&]() -> LONG {
        std::int64_t id = 0;
        if (LONG err = m_store->Resolve(m_id, path, id))
            return err;
        Stmt kids(*m_store, "SELECT 1 FROM keys WHERE parent=?1 LIMIT 1");
        kids.Bind(1, id);
        int rc = kids.Step();
        if (rc == SQLITE_ROW)
            return ERROR_ACCESS_DENIED;
        if (rc != SQLITE_DONE)
            return MapSqlite(rc, false);
        Stmt del(*m_store, "DELETE FROM keys WHERE id=?1");
        del.Bind(1, id);
        rc = del.Step();
        if (rc != SQLITE_DONE)
            return MapSqlite(rc, true);
        m_store->NoteFreedSecret();
        return ERROR_SUCCESS;
    });
}

LONG CRegKey::DeleteTree(std::string_view path) {
    if (!m_store)
        return ERROR_INVALID_HANDLE;
    if (!IsWriteAccess(m_access))
        return ERROR_ACCESS_DENIED;
    std::lock_guard lock(m_store->Mutex());
    return m_store->Write([&]() -> LONG {
        std::int64_t id = 0;
        if (LONG err = m_store->Resolve(m_id, path, id))
            return err;
        m_store->NoteFreedSecret();
        if (id != m_id) {
            Stmt del(*m_store, "DELETE FROM keys WHERE id=?1");
            del.Bind(1, id);
            int rc = del.Step();
            return rc == SQLITE_DONE ? ERROR_SUCCESS : MapSqlite(rc, true);
        }
        // An empty path empties this key but keeps it.
        Stmt kids(*m_store, "DELETE FROM keys WHERE parent=?1");
        kids.Bind(1, id);
        int rc = kids.Step();
        if (rc != SQLITE_DONE)
            return MapSqlite(rc, true);
        Stmt vals(*m_store, "DELETE FROM vals WHERE key=?1");
        vals.Bind(1, id);
        rc = vals.Step();
        return rc == SQLITE_DONE ? ERROR_SUCCESS : MapSqlite(rc, true);
    });
}

CRegBatch::CRegBatch() : m_store(RegistryStore::Get()) {
    if (m_store->OpenError()) {
        m_begin = m_store->OpenError();
        m_done = true;
        return;
    }
    m_store->Mutex().lock();
    m_begin = m_store->BeginBatch();
}

CRegBatch::~CRegBatch() {
    if (!m_done) {
        m_store->EndBatch(false);
        m_store->Mutex().unlock();
    }
}

LONG CRegBatch::Commit() {
    if (m_done)
        return m_begin ? m_begin : ERROR_INVALID_HANDLE;
    m_done = true;
    LONG err = m_store->EndBatch(m_begin == ERROR_SUCCESS);
    m_store->Mutex().unlock();
    return m_begin ? m_begin : err;
}

} // namespace platform
