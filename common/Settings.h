#pragma once
// The settings tree: every program keeps its configuration in the registry and reaches it through
// one tree of CSettings nodes (one per registry key, with an optional "globals" key for values that
// all cameras share) holding typed COption values. Options with the shared scope keep their live
// value in a named shared block, so a value set by one process is read at once by every other.
//
// Locking: one structure lock per tree (shared for lookups and reads, exclusive while nodes or
// options are created or removed), then the option lock, then a shared option's named mutex.

#include "common/Buffer.h"
#include "common/SharedBlock.h"
#include "platform/NamedMutex.h"
#include "platform/Registry.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

// The live value of a shared option: at most 1023 value bytes, a zero byte, and the length.
#pragma pack(push, 1)
struct SharedOptionValue {
    static constexpr DWORD kMaxValue = 1023;
    BYTE value[1024];
    DWORD length; // little-endian, 0 to 1023

    void Set(const void* bytes, int count);
    // The length field as another process left it, clamped to the block.
    DWORD GetLength() const { return length > kMaxValue ? kMaxValue : length; }
};
#pragma pack(pop)
static_assert(sizeof(SharedOptionValue) == 1028);

// Option flags: bit 0 per camera (instance key), bit 1 shared between processes (globals key).
inline constexpr DWORD OPTION_INSTANCE = 1;
inline constexpr DWORD OPTION_SHARED = 2;

class COption {
public:
    COption() = default;
    ~COption();
    COption(const COption&) = delete;
    COption& operator=(const COption&) = delete;

    std::string GetString();
    DWORD GetDWord();
    double GetDouble();
    DWORD GetDWordRaw();
    double GetDoubleRaw();
    // Set the value and raise the changed flag when it differs.
    void SetString(const std::string& text);
    void SetDWord(DWORD value);
    void SetDouble(double value);
    // Replaces the value without touching the changed flag.
    BOOL StoreValue(const void* bytes, int count);
    // A copy of the value bytes.
    std::string GetValue();
    // Type and bytes taken together under the option lock.
    void Snapshot(DWORD& type, std::string& bytes);

    const std::string& GetName() const { return m_name; }
    void SetName(const std::string& name) { m_name = name; }
    DWORD GetType() const { return m_type; }
    void SetType(DWORD type) { m_type = type; }
    DWORD GetFlags() const { return m_flags; }
    void SetFlags(DWORD flags) { m_flags = flags; }
    BOOL IsShared() const { return (m_flags & OPTION_SHARED) ? TRUE : FALSE; }
    void SetShared(BOOL shared);
    BOOL IsPersistent() const { return m_persistent; }
    void SetPersistent(BOOL persistent) { m_persistent = persistent; }
    BOOL IsChanged() const { return m_changed; }
    void SetChanged(BOOL changed) { m_changed = changed; }
    // The value buffer of an option that is not shared (read without a lock: the caller's risk).
    CBuffer* GetBuffer() { return &m_value; }
    CSharedBlock<SharedOptionValue>* GetBlock() { return &m_block; }
    const std::string& GetSharedName() const { return m_sharedName; }
    COption* GetOrg() const { return m_org.get(); }
    COption* GetDef() const { return m_def.get(); }

    void CreateOrg();
    void CreateDef();
    BOOL RestoreOrg();
    BOOL RestoreDef();
    // Takes the source's name, flags, value and type; raises changed when the bytes differ. A copy
    // keeps its value in its own buffer: only the live option uses the shared block.
    void CopyFrom(COption& source);
    // Opens the block and mutex named after MD5(key); returns whether the option is now shared.
    BOOL Share(const std::string& key);
    // TRUE when the block did not exist before Share opened it.
    BOOL CreatedBlock() const { return m_createdBlock; }

    std::recursive_mutex& Lock() { return m_lock; }

private:
    // A shared option keeps its value in the block only while the block is open.
    bool UsesBlock() const { return (m_flags & OPTION_SHARED) && m_block.GetView(); }
    std::string ReadBlock();
    template <typename T> T ReadNumber(bool locked);

    std::recursive_mutex m_lock;
    std::string m_name;
    std::atomic<DWORD> m_type = REG_SZ;
    CBuffer m_value;
    std::atomic<DWORD> m_flags = OPTION_INSTANCE;
    CSharedBlock<SharedOptionValue> m_block;
    std::unique_ptr<platform::CNamedMutex> m_mutex;
    std::atomic<BOOL> m_persistent = TRUE;
    std::string m_sharedName;
    std::atomic<BOOL> m_changed = FALSE;
    BOOL m_createdBlock = FALSE;
    std::unique_ptr<COption> m_org;
    std::unique_ptr<COption> m_def;
};

class CSettings {
public:
    CSettings();
    ~CSettings();
    CSettings(const CSettings&) = delete;
    CSettings& operator=(const CSettings&) = delete;

    void SetKey(HKEY root, const std::string& path);
    void SetGlobalsKey(HKEY root, const std::string& path);
    void SetId(const std::string& id) { m_id = id; }
    const std::string& GetId() const { return m_id; }
    void SetName(const std::string& name) { m_name = name; }
    const std::string& GetName() const { return m_name; }
    const std::string& GetKeyPath() const { return m_instancePath; }
    const std::string& GetGlobalsPath() const { return m_globalsPath; }

    int GetOptionCount() const;
    int GetChildCount() const;
    COption* GetOptionAt(int index) const;
    CSettings* GetChildAt(int index) const;

    // A direct child at the end of the path, optionally detached from its parent (not deleted).
    CSettings* FindNode(const std::string& path, CSettings** parent = nullptr, BOOL detach = FALSE);
    // The option at the path; a bare name is searched here first, then depth-first below.
    COption* FindOption(const std::string& path);

    BOOL SetValue(const std::string& path, const void* bytes, int count, DWORD type, DWORD flags);
    BOOL SetString(const std::string& path, const std::string& text, DWORD flags);
    BOOL SetDWord(const std::string& path, DWORD value, DWORD flags);
    BOOL SetDouble(const std::string& path, double value, DWORD flags);
    BOOL SetStringList(const std::string& path, const std::vector<std::string>& list, DWORD flags);

    // Selector 0 the current value, 1 the registered default, 2 the value as loaded.
    std::string GetString(const std::string& path, int selector = 0);
    DWORD GetDWord(const std::string& path, int selector = 0);
    double GetDouble(const std::string& path, int selector = 0);
    CBuffer* GetBuffer(const std::string& path, int selector = 0);
    BOOL GetStringList(const std::string& path, std::vector<std::string>& list);
    // The panel's form: FALSE and the out value untouched when the option or copy is missing.
    BOOL GetString(const std::string& path, std::string& out, int selector);
    BOOL GetDWord(const std::string& path, DWORD& out, int selector);

    BOOL RegisterValue(const std::string& path, const void* bytes, int count, DWORD type, DWORD flags);
    BOOL RegisterString(const std::string& path, const std::string& text, DWORD flags);
    BOOL RegisterDWord(const std::string& path, DWORD value, DWORD flags);
    BOOL RegisterDouble(const std::string& path, double value, DWORD flags);

    // Rebuilds the node from the registry. A value that cannot be taken (a name of 260 characters or
    // more, a value above the buffer cap) is skipped and listed in GetSkippedValues; the rest loads.
    LONG Load();
    // Writes every persistent option whose flags meet the mask; a failed write does not stop the
    // others, and the first error is returned.
    LONG Save(int mask);
    BOOL DeleteNode(const std::string& path);
    // "key\value" of every value the last Load of this subtree skipped.
    std::vector<std::string> GetSkippedValues() const;

    BOOL RestoreOrg(const std::string& path);
    BOOL RestoreDef(const std::string& path);
    BOOL Org2Cur(int mask);
    BOOL Def2Cur(int mask);
    BOOL IsChanged(int mask);
    BOOL SetPersistent(const std::string& path);
    BOOL ClearPersistent(const std::string& path);
    void SetPersistentAll();
    void ClearPersistentAll();
    void RemoveAll();

private:
    struct Tree {
        std::shared_mutex mutex;
    };
    explicit CSettings(std::shared_ptr<Tree> tree);

    CSettings* MakeChild(const std::string& name);
    CSettings* FindChild(const std::string& name) const;
    CSettings* FindNodeLocked(const std::vector<std::string>& parts, std::size_t count);
    COption* FindOptionLocked(const std::vector<std::string>& parts);
    COption* FindBareLocked(const std::string& name);
    COption* Selected(const std::string& path, int selector);
    BOOL SetValueLocked(const std::vector<std::string>& parts, std::size_t at, const void* bytes, int count,
                        DWORD type, DWORD flags, bool registering);
    LONG LoadLocked();
    LONG LoadValues(platform::CRegKey& key, bool globals);
    LONG SaveLocked(int mask);
    BOOL RestoreAll(int mask, bool fromOrg);
    bool IsChangedLocked(int mask) const;
    void CollectSkipped(std::vector<std::string>& out) const;
    template <typename Fn> void ForEachOption(Fn&& fn);

    std::shared_ptr<Tree> m_tree;
    std::vector<std::unique_ptr<COption>> m_options;
    std::vector<std::unique_ptr<CSettings>> m_children;
    HKEY m_instanceRoot = HKEY_LOCAL_MACHINE;
    std::string m_instancePath;
    HKEY m_globalsRoot = HKEY_LOCAL_MACHINE;
    std::string m_globalsPath;
    std::string m_id;
    std::string m_name;
    std::vector<std::string> m_skipped;
};
