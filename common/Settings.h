#pragma once
// The settings tree: every program keeps its configuration in the registry and reaches it through
// one tree of CSettings nodes (one per registry key, with an optional "globals" key for values that
// all cameras share) holding typed COption values. Options with the shared scope keep their live
// value in a named shared block, so a value set by one process is read at once by every other.
//
// Locking: one structure lock per tree (shared for lookups and reads, exclusive while nodes or
// options are created or removed), then the option lock, then a shared option's named mutex. A
// waiting writer goes before readers that come after it, so readers that keep the tree busy never
// starve it; a thread therefore never takes the tree lock again while it holds it.
//
// Waits: every access to a shared option's live value waits at most 5 s for its named mutex; a read
// that times out fails (it never reads as an empty value) and a store that times out stores
// nothing. Save reads every value it writes (at most 5 s per shared option) before it opens the
// registry transaction, so the registry's process-wide lock is never held while a named mutex is
// awaited; the transaction itself waits at most the store's busy time-out (30 s, in
// platform/Registry.cpp) for other processes' writes.
//
// Secrets: an option registered with RegisterSecret holds its value in the clear in memory only;
// Save writes it sealed (common/Secret.h, with the option's path in the tree as associated data) and
// Load unseals every sealed value it finds. A sealed value that does not unseal loads as an
// unreadable option: its reads fail and Save keeps what is stored. A value stored in the clear
// before its option was a secret is read as it is and sealed by the next Save.

#include "common/Buffer.h"
#include "common/SharedBlock.h"
#include "common/WriterFirstLock.h"
#include "platform/NamedMutex.h"
#include "platform/Registry.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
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
    // Set the value and its type, and raise the changed flag when the stored value differs; FALSE
    // (nothing changed, no flag) when the value could not be stored.
    BOOL SetString(const std::string& text);
    BOOL SetDWord(DWORD value);
    BOOL SetDouble(double value);
    // Replaces the value without touching the changed flag; FALSE when nothing was stored (a shared
    // value whose mutex stayed taken, a size the buffer cannot hold). A stored value is readable.
    BOOL StoreValue(const void* bytes, int count);
    // A copy of the value bytes; FALSE (and no bytes) when the value cannot be read.
    BOOL ReadValue(std::string& bytes);
    // As ReadValue, with nothing when the read fails.
    std::string GetValue();
    // Type and bytes taken together under the option lock; FALSE when the value cannot be read.
    BOOL Snapshot(DWORD& type, std::string& bytes);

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
    // A secret is written sealed by CSettings::Save.
    BOOL IsSecret() const { return m_secret; }
    void SetSecret(BOOL secret) { m_secret = secret; }
    // The value could not be taken (a sealed value that did not unseal): reads fail and Save keeps
    // what is stored, until a value is stored.
    BOOL IsUnreadable() const { return m_unreadable; }
    void SetUnreadable() { m_unreadable = TRUE; }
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
    // keeps its value in its own buffer: only the live option uses the shared block. FALSE (value
    // and type unchanged) when the source cannot be read or the value not stored.
    BOOL CopyFrom(COption& source);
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
    BOOL SetTyped(const std::string& bytes, DWORD type);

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
    std::atomic<BOOL> m_secret = FALSE;
    std::atomic<BOOL> m_unreadable = FALSE;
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

    // FALSE when the value could not be stored; the option then keeps its value and its type.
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
    // The panel's form: FALSE and the out value untouched when the option or copy is missing or its
    // value cannot be read.
    BOOL GetString(const std::string& path, std::string& out, int selector);
    BOOL GetDWord(const std::string& path, DWORD& out, int selector);

    // FALSE when the default could not be stored (into a new option or into the default's copy).
    BOOL RegisterValue(const std::string& path, const void* bytes, int count, DWORD type, DWORD flags);
    BOOL RegisterString(const std::string& path, const std::string& text, DWORD flags);
    BOOL RegisterDWord(const std::string& path, DWORD value, DWORD flags);
    BOOL RegisterDouble(const std::string& path, double value, DWORD flags);
    // A text that is stored sealed (see above); registered like RegisterString.
    BOOL RegisterSecret(const std::string& path, const std::string& text, DWORD flags);

    // Rebuilds the node from the registry. A value that cannot be taken (a name of 260 characters or
    // more, a value above the buffer cap) is skipped and listed in GetSkippedValues; the rest loads.
    LONG Load();
    // Writes every persistent option whose flags meet the mask; a failed write does not stop the
    // others, and the first error is returned. A value that cannot be read is not written (what is
    // stored stays): a shared value whose mutex stayed taken gives ERROR_SEM_TIMEOUT, a secret that
    // cannot be sealed ERROR_CANTWRITE (it is never written in the clear); an unreadable option is
    // skipped quietly.
    LONG Save(int mask);
    // Deletes the node's keys (with everything below them) and then the node; FALSE, with the node
    // kept, when it is missing or a key could not be deleted.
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
    // The registry side of Load, Save and DeleteNode (common/SettingsStore.h).
    friend class CSettingsStore;

    struct Tree {
        // Shared for readers, exclusive for writers; a waiting writer goes first.
        CWriterFirstLock mutex;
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
    std::string OptionPath(const std::string& name) const;
    CSettings* NodeHolding(const COption* option);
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
    std::string m_treePath; // "" for the root, else the path of names from it
    std::vector<std::string> m_skipped;
    std::set<std::string> m_secretNames; // registered secrets: kept across a Load
};
