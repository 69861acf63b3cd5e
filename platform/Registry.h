#pragma once
// The suite's registry: keys and typed values under three roots, kept in one SQLite database in a
// folder of the data root that cannot be listed (".registry/registry.db"). Calls and result codes
// follow the Win32 registry functions the programs were written against (RegCreateKeyEx,
// RegQueryValueEx, RegEnumValue ...):
//   - key and value names are case-insensitive and case-preserving; only "\" separates keys;
//   - values keep their type and bytes as given (a REG_SZ keeps the terminating zero it was given);
//   - values enumerate in creation order, sub-keys sorted case-insensitively;
//   - every write is atomic and visible to other processes at once; CRegBatch groups writes into
//     one transaction (all or nothing, also when the process is killed);
//   - a write that deletes values or keys, or stores a sealed secret (common/Secret.h), leaves none
//     of the bytes it replaced or deleted in the store's files once it returns (the batch: once it
//     is committed).
// Waits: a call waits at most 30 s for another process's write transaction, then fails
// (ERROR_CANTWRITE or ERROR_CANTREAD); within the process it waits for another thread's CRegBatch
// for as long as that batch lasts. A write of the kind above waits up to 30 s more, for other
// processes' reads to end, while it folds the write-ahead log into the main file. A store in a refused data
// root answers ERROR_ACCESS_DENIED (RegistryLastError names the folder).

#include "platform/WinTypes.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

enum HKEY : std::int32_t { HKEY_CLASSES_ROOT = 1, HKEY_CURRENT_USER = 2, HKEY_LOCAL_MACHINE = 3 };

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;

inline constexpr DWORD KEY_QUERY_VALUE = 0x0001;
inline constexpr DWORD KEY_SET_VALUE = 0x0002;
inline constexpr DWORD KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr DWORD KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr DWORD KEY_READ = 0x20019;
inline constexpr DWORD KEY_WRITE = 0x20006;
inline constexpr DWORD KEY_ALL_ACCESS = 0xF003F;

inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

namespace platform {

inline constexpr std::size_t kMaxKeyNameChars = 255;
inline constexpr std::size_t kMaxValueNameChars = 16383;
inline constexpr std::size_t kMaxValueBytes = 64u * 1024u * 1024u;

namespace Internal {
class RegistryStore;
}

// One open key. Cheap to move; closing is implicit.
class CRegKey {
public:
    CRegKey();
    ~CRegKey();
    CRegKey(CRegKey&&) noexcept;
    CRegKey& operator=(CRegKey&&) noexcept;
    CRegKey(const CRegKey&) = delete;
    CRegKey& operator=(const CRegKey&) = delete;

    // Opens the key, creating it and every missing key above it (RegCreateKeyEx). An empty path
    // opens the root itself. disposition receives REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY.
    LONG Create(HKEY root, std::string_view path, DWORD access = KEY_ALL_ACCESS,
                DWORD* disposition = nullptr);
    LONG Create(const CRegKey& parent, std::string_view path, DWORD access = KEY_ALL_ACCESS,
                DWORD* disposition = nullptr);
    // Opens an existing key (RegOpenKeyEx): ERROR_FILE_NOT_FOUND when it is missing.
    LONG Open(HKEY root, std::string_view path, DWORD access = KEY_READ);
    LONG Open(const CRegKey& parent, std::string_view path, DWORD access = KEY_READ);
    void Close();
    bool IsOpen() const { return m_id != 0; }

    // RegQueryValueEx: data may be null to learn the size; a buffer that is too small gives
    // ERROR_MORE_DATA with the needed size in *size.
    LONG QueryValue(std::string_view name, DWORD* type, void* data, DWORD* size) const;
    // The whole value at once.
    LONG QueryValue(std::string_view name, DWORD& type, std::string& data) const;
    LONG SetValue(std::string_view name, DWORD type, const void* data, std::size_t size);
    LONG DeleteValue(std::string_view name);

    // RegEnumValue: nameChars is the name buffer's size in characters including the terminating
    // zero (on success it receives the length without it). A name that does not fit, or data
    // that does not fit (*size receives the needed size), gives ERROR_MORE_DATA; past the last
    // value ERROR_NO_MORE_ITEMS.
    LONG EnumValue(DWORD index, char* name, DWORD* nameChars, DWORD* type, void* data, DWORD* size) const;
    LONG EnumValue(DWORD index, std::string& name, DWORD& type, std::string& data) const;
    // RegEnumKeyEx, with the same name-buffer rules.
    LONG EnumKey(DWORD index, char* name, DWORD* nameChars) const;
    LONG EnumKey(DWORD index, std::string& name) const;
    LONG QueryInfo(DWORD* subKeys, DWORD* values) const;

    // RegDeleteKey: the sub-key must have no sub-keys of its own (ERROR_ACCESS_DENIED otherwise).
    LONG DeleteSubKey(std::string_view path);
    // RegDeleteTree: the sub-key and everything below it; an empty path empties this key.
    LONG DeleteTree(std::string_view path);

private:
    std::shared_ptr<Internal::RegistryStore> m_store;
    std::int64_t m_id = 0;
    DWORD m_access = 0;

    friend class Internal::RegistryStore;
};

// Groups the registry writes of this thread into one transaction; other threads of the process
// wait for it. Destroyed without Commit, it rolls everything back. Batches nest. Beginning waits
// for another thread's batch to end, and at most 30 s for another process's transaction.
class CRegBatch {
public:
    CRegBatch();
    ~CRegBatch();
    CRegBatch(const CRegBatch&) = delete;
    CRegBatch& operator=(const CRegBatch&) = delete;
    LONG Begin() const { return m_begin; }
    LONG Commit();

private:
    std::shared_ptr<Internal::RegistryStore> m_store;
    LONG m_begin = ERROR_SUCCESS;
    bool m_done = false;
};

// Path of the database file under the current data root. Nothing but SQLite may open it (or its
// "-wal" and "-shm" files) in a program of the suite: a close elsewhere in the process drops the
// locks SQLite holds on them, and the next program to end then deletes the write-ahead log under
// the others.
std::string RegistryPath();
// Why the store could not be opened (with the file's path), or "" when it is open.
std::string RegistryLastError();
// Opens the store read-only (queries only) for this process; for tools that must not write.
void RegistrySetReadOnly(bool readOnly);

// Parses a root name as users write it ("HKLM", "HKEY_LOCAL_MACHINE", any case).
bool ParseRegRoot(std::string_view text, HKEY& root);
const char* RegRootName(HKEY root);

// Splits a key path below a key ("Software\Corvanta\Cameras") into its key names: only ""
// separates, one trailing "" is allowed, "" is the key itself. ERROR_INVALID_PARAMETER for an
// empty name or one longer than kMaxKeyNameChars. The names point into path.
LONG SplitRegKeyPath(std::string_view path, std::vector<std::string_view>& names);
// Parses a whole key path as users write it ("HKLM\Software\Corvanta", "HKEY_CURRENT_USER"):
// its root and the path below it (without a trailing ""). False when the root is unknown or the
// path is not one SplitRegKeyPath takes.
bool ParseRegKeyPath(std::string_view text, HKEY& root, std::string_view& path);

} // namespace platform
