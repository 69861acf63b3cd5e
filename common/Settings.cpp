/*
 * Implements COption, one named value with a type and flags, and CSettings, a tree of nodes that
 * hold options. All nodes of one tree share a Tree whose mutex guards the tree's shape. Lookups
 * and reads take it shared; adding options, Load, RemoveAll, DeleteNode and detaching take it
 * exclusively. Each COption also guards its value with its own m_lock. A shared option keeps its
 * bytes in a named memory block, under a named mutex derived from an MD5 digest of its key, so
 * other processes see the same value. RegisterValue stores the default in each option's original
 * copy, and the restores copy such a copy back through CopyFrom.
 */
#include "common/Settings.h"

#include "common/Helpers.h"
#include "common/SettingsStore.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

// A shared option's mutex guards a memcpy; a wait this long means a hung process, not contention.
constexpr DWORD kSharedWaitMs = 5000;

// Both separators split, and empty parts are dropped: "a\b/" and "/a//b" both give a and b.
std::vector<std::string> SplitPath(const std::string& path) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : path) {
        if (c == '\\' || c == '/') {
            if (!cur.empty())
                parts.push_back(std::move(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty())
        parts.push_back(std::move(cur));
    return parts;
}

// Only trailing separators are removed. "A\B\" becomes "A\B", so MakeChild can append a backslash
// and a name without doubling the separator.
std::string TrimSeparators(std::string path) {
    while (!path.empty() && (path.back() == '\\' || path.back() == '/'))
        path.pop_back();
    return path;
}

std::string Bytes(const CBuffer& b) {
    return std::string(reinterpret_cast<const char*>(b.GetData()), static_cast<std::size_t>(b.GetLength()));
}

// Holds a shared option's named mutex for one access; an abandoned mutex counts as obtained.
class SharedLock {
public:
    // Gives up after kSharedWaitMs. A null mutex counts as not obtained, so the access is refused
    // rather than made unguarded.
    explicit SharedLock(platform::CNamedMutex* mutex) : m_mutex(mutex) {
        DWORD result = m_mutex ? m_mutex->Lock(kSharedWaitMs) : WAIT_FAILED;
        m_held = result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
    }
    ~SharedLock() {
        if (m_held)
            m_mutex->Unlock();
    }
    SharedLock(const SharedLock&) = delete;
    SharedLock& operator=(const SharedLock&) = delete;
    explicit operator bool() const { return m_held; }

private:
    platform::CNamedMutex* m_mutex;
    bool m_held = false;
};

} // namespace

// count is clamped to 0..kMaxValue, so a longer value is cut rather than refused. A zero byte is
// always written after the kept bytes, which needs room for kMaxValue + 1 bytes.
void SharedOptionValue::Set(const void* bytes, int count) {
    if (count < 0)
        count = 0;
    if (count > static_cast<int>(kMaxValue))
        count = kMaxValue;
    if (count)
        std::memcpy(value, bytes, static_cast<std::size_t>(count));
    value[count] = 0;
    length = static_cast<DWORD>(count);
}

// ---- COption ----

COption::~COption() {
    m_block.Close();
}

// Only the flag changes; unlike Share, no block or mutex is made.
void COption::SetShared(BOOL shared) {
    if (shared)
        m_flags |= OPTION_SHARED;
    else
        m_flags &= ~OPTION_SHARED;
}

// Both names come from the MD5 hex digest of key, so the same key reaches the same block and mutex
// in every process. On failure the option falls back to its private value with the shared flag
// cleared, so the result tells whether sharing took. m_createdBlock is true only for the process
// that made the block.
BOOL COption::Share(const std::string& key) {
    std::lock_guard lock(m_lock);
    m_sharedName = Md5HexDigest(key);
    auto mutex = std::make_unique<platform::CNamedMutex>();
    bool ok = mutex->Create(m_sharedName + "_MUTEX") == ERROR_SUCCESS;
    if (ok) {
        // A block from an earlier Share is let go before the new one is made.
        m_block.Close();
        ok = m_block.Create(m_sharedName) == TRUE;
    }
    if (ok) {
        m_mutex = std::move(mutex);
        m_createdBlock = !m_block.Existed();
        m_flags |= OPTION_SHARED;
    } else {
        m_block.Close();
        m_createdBlock = FALSE;
        m_flags &= ~OPTION_SHARED;
    }
    return IsShared();
}

// Reads the length from the record itself. The Raw getters call this without the named mutex.
std::string COption::ReadBlock() {
    const SharedOptionValue* record = m_block.GetView();
    return std::string(reinterpret_cast<const char*>(record->value), record->GetLength());
}

// Refuses a negative count and a null pointer with bytes. A shared option writes into its block
// under the named mutex; otherwise the private buffer grows when needed. A successful store clears
// m_unreadable, so a copy marked unreadable becomes usable once written.
BOOL COption::StoreValue(const void* bytes, int count) {
    std::lock_guard lock(m_lock);
    if (count < 0 || (count && !bytes))
        return FALSE;
    if (UsesBlock()) {
        SharedLock shared(m_mutex.get());
        if (!shared)
            return FALSE;
        m_block.GetView()->Set(bytes, count);
        m_unreadable = FALSE;
        return TRUE;
    }
    // A failed grow leaves the old value as it was. memmove allows source and destination to
    // overlap.
    if (count > m_value.GetCapacity() && !m_value.Grow(count))
        return FALSE;
    if (count)
        std::memmove(m_value.GetData(), bytes, static_cast<std::size_t>(count));
    m_value.SetLength(count);
    m_unreadable = FALSE;
    return TRUE;
}

// An unreadable option fails with bytes empty, so a caller can tell it from a stored empty value.
BOOL COption::ReadValue(std::string& bytes) {
    std::lock_guard lock(m_lock);
    bytes.clear();
    if (m_unreadable)
        return FALSE;
    if (UsesBlock()) {
        SharedLock shared(m_mutex.get());
        if (!shared)
            return FALSE; // never an empty value in place of one we could not read
        bytes = ReadBlock();
        return TRUE;
    }
    bytes = Bytes(m_value);
    return TRUE;
}

// Failure is ignored here: an unreadable value, or one whose mutex was not obtained, reads as
// empty.
std::string COption::GetValue() {
    std::string bytes;
    ReadValue(bytes);
    return bytes;
}

// Type and value are taken under one hold of m_lock, so no setter can change the value between the
// two.
BOOL COption::Snapshot(DWORD& type, std::string& bytes) {
    std::lock_guard lock(m_lock);
    type = m_type;
    return ReadValue(bytes);
}

std::string COption::GetString() {
    std::string bytes = GetValue();
    return bytes.substr(0, bytes.find('\0'));
}

// With locked, the value comes through GetValue, under m_lock and the named mutex. Otherwise it is
// read without taking either lock. Missing bytes read as zero: a 2-byte value 34 12 gives DWORD
// 0x1234, and an 8-byte value gives its first four bytes.
template <typename T> T COption::ReadNumber(bool locked) {
    // Bytes the value does not have read as zero.
    T number{};
    std::string bytes;
    if (locked) {
        bytes = GetValue();
    } else if (m_unreadable) {
        return number;
    } else if (UsesBlock()) {
        bytes = ReadBlock();
    } else {
        bytes = Bytes(m_value);
    }
    std::memcpy(&number, bytes.data(), bytes.size() < sizeof number ? bytes.size() : sizeof number);
    return number;
}

DWORD COption::GetDWord() {
    return ReadNumber<DWORD>(true);
}
double COption::GetDouble() {
    return ReadNumber<double>(true);
}
DWORD COption::GetDWordRaw() {
    return ReadNumber<DWORD>(false);
}
double COption::GetDoubleRaw() {
    return ReadNumber<double>(false);
}

BOOL COption::SetTyped(const std::string& bytes, DWORD type) {
    // Store first, then take the type, and raise changed only for a value that was stored and
    // differs from the one it replaced. A shared option's mutex is taken once for all three steps
    // (it is recursive), so a setter waits at most one 5 s bound.
    std::lock_guard lock(m_lock);
    std::optional<SharedLock> shared;
    if (UsesBlock()) {
        shared.emplace(m_mutex.get());
        if (!*shared)
            return FALSE;
    }
    std::string before;
    // known is false when the old value could not be read; the option then counts as changed
    // whatever is stored.
    const bool known = ReadValue(before);
    if (!StoreValue(bytes.data(), static_cast<int>(bytes.size())))
        return FALSE;
    std::string after;
    ReadValue(after); // what was kept (a shared value is cut to its block)
    if (!known || before != after)
        m_changed = TRUE;
    m_type = type;
    return TRUE;
}

// "ab", a zero byte, then "cd" is stored as the three bytes a, b and 0.
BOOL COption::SetString(const std::string& text) {
    // Stored up to its first zero byte, with one zero byte after it.
    return SetTyped(text.substr(0, text.find('\0')) + '\0', REG_SZ);
}

// The DWORD's bytes go in as they lie in memory, and GetDWord copies them back the same way.
BOOL COption::SetDWord(DWORD value) {
    return SetTyped(std::string(reinterpret_cast<const char*>(&value), sizeof value), REG_DWORD);
}

// A double is kept as REG_BINARY: its bytes as they lie in memory.
BOOL COption::SetDouble(double value) {
    return SetTyped(std::string(reinterpret_cast<const char*>(&value), sizeof value), REG_BINARY);
}

// Takes name, flags, value and type from source. The source is read before this option's lock is
// taken. changed is raised when the new bytes differ from the old value, or when the old value
// could not be read.
BOOL COption::CopyFrom(COption& source) {
    std::string bytes;
    if (!source.ReadValue(bytes))
        return FALSE;
    std::lock_guard lock(m_lock);
    m_name = source.m_name;
    m_flags = source.m_flags.load();
    std::string before;
    const bool known = ReadValue(before);
    if (!StoreValue(bytes.data(), static_cast<int>(bytes.size())))
        return FALSE;
    if (!known || before != bytes)
        m_changed = TRUE;
    m_type = source.m_type.load();
    return TRUE;
}

// Copies the current state into a new original. When the value cannot be read, the copy is marked
// unreadable, so RestoreOrg fails rather than restoring an empty value.
void COption::CreateOrg() {
    std::lock_guard lock(m_lock);
    m_org = std::make_unique<COption>();
    if (!m_org->CopyFrom(*this)) {
        m_org->m_name = m_name;
        m_org->m_unreadable = TRUE;
    }
}

void COption::CreateDef() {
    std::lock_guard lock(m_lock);
    m_def = std::make_unique<COption>();
    if (!m_def->CopyFrom(*this)) {
        m_def->m_name = m_name;
        m_def->m_unreadable = TRUE; // a restore from it fails instead of restoring nothing
    }
}

// The original is copied back into this option, so a restore raises changed whenever it alters the
// value.
BOOL COption::RestoreOrg() {
    std::lock_guard lock(m_lock);
    if (!m_org)
        return FALSE;
    return CopyFrom(*m_org);
}

BOOL COption::RestoreDef() {
    std::lock_guard lock(m_lock);
    if (!m_def)
        return FALSE;
    return CopyFrom(*m_def);
}

// ---- CSettings ----

CSettings::CSettings() : m_tree(std::make_shared<Tree>()) {}

// MakeChild uses this constructor, so every node of a tree shares one Tree and its mutex.
CSettings::CSettings(std::shared_ptr<Tree> tree) : m_tree(std::move(tree)) {}

// Whoever destroys a node (its parent under the tree lock, or the owner of a root or detached node)
// makes sure nobody else uses it, so the destructor takes no lock.
CSettings::~CSettings() = default;

// Only this node's paths change; children made earlier keep the paths MakeChild gave them.
void CSettings::SetKey(HKEY root, const std::string& path) {
    m_instanceRoot = root;
    m_instancePath = TrimSeparators(path);
}

void CSettings::SetGlobalsKey(HKEY root, const std::string& path) {
    m_globalsRoot = root;
    m_globalsPath = TrimSeparators(path);
}

int CSettings::GetOptionCount() const {
    std::shared_lock lock(m_tree->mutex);
    return static_cast<int>(m_options.size());
}

int CSettings::GetChildCount() const {
    std::shared_lock lock(m_tree->mutex);
    return static_cast<int>(m_children.size());
}

COption* CSettings::GetOptionAt(int index) const {
    std::shared_lock lock(m_tree->mutex);
    return index >= 0 && index < static_cast<int>(m_options.size()) ? m_options[index].get() : nullptr;
}

CSettings* CSettings::GetChildAt(int index) const {
    std::shared_lock lock(m_tree->mutex);
    return index >= 0 && index < static_cast<int>(m_children.size()) ? m_children[index].get() : nullptr;
}

// Callers hold the tree mutex. When several children share a name, the first one wins.
CSettings* CSettings::FindChild(const std::string& name) const {
    for (const auto& child : m_children)
        if (child->m_name == name)
            return child.get();
    return nullptr;
}

// A parent with instance path "Soft\Cam" and an empty tree path gives child "Motion" the instance
// path "Soft\Cam\Motion" and the tree path "Motion". The globals path is extended only when the
// parent has one.
CSettings* CSettings::MakeChild(const std::string& name) {
    auto child = std::unique_ptr<CSettings>(new CSettings(m_tree));
    child->m_id = m_id;
    child->m_instanceRoot = m_instanceRoot;
    child->m_instancePath = m_instancePath + "\\" + name;
    child->m_name = name;
    child->m_treePath = m_treePath.empty() ? name : m_treePath + "\\" + name;
    if (!m_globalsPath.empty()) {
        child->m_globalsRoot = m_globalsRoot;
        child->m_globalsPath = m_globalsPath + "\\" + name;
    }
    m_children.push_back(std::move(child));
    return m_children.back().get();
}

CSettings* CSettings::FindNodeLocked(const std::vector<std::string>& parts, std::size_t count) {
    CSettings* node = this;
    for (std::size_t i = 0; i < count && node; ++i)
        node = node->FindChild(parts[i]);
    return node;
}

// With detach, the lock is exclusive and the found node is removed from its parent; the caller
// owns it from then on. Without detach, the node stays in the tree and is only looked up.
CSettings* CSettings::FindNode(const std::string& path, CSettings** parent, BOOL detach) {
    auto parts = SplitPath(path);
    if (parts.empty())
        return nullptr;
    std::unique_lock<CWriterFirstLock> exclusive;
    std::shared_lock<CWriterFirstLock> shared;
    if (detach)
        exclusive = std::unique_lock(m_tree->mutex);
    else
        shared = std::shared_lock(m_tree->mutex);
    // Every part but the last names the parent; the last part is matched among that parent's
    // children.
    CSettings* owner = FindNodeLocked(parts, parts.size() - 1);
    if (!owner)
        return nullptr;
    for (auto it = owner->m_children.begin(); it != owner->m_children.end(); ++it) {
        if ((*it)->m_name != parts.back())
            continue;
        CSettings* found = it->get();
        if (parent)
            *parent = owner;
        if (detach) {
            // release comes before erase, so erasing the unique_ptr does not delete the node being
            // returned.
            it->release(); // the caller owns the detached node now
            owner->m_children.erase(it);
        }
        return found;
    }
    return nullptr;
}

// Depth first: this node's own options, then each child's subtree in order. When several nodes
// hold the same name, the first in that order wins.
COption* CSettings::FindBareLocked(const std::string& name) {
    for (const auto& option : m_options)
        if (option->GetName() == name)
            return option.get();
    for (const auto& child : m_children)
        if (COption* found = child->FindBareLocked(name))
            return found;
    return nullptr;
}

COption* CSettings::FindOptionLocked(const std::vector<std::string>& parts) {
    if (parts.empty())
        return nullptr;
    // Walks to the node named by all parts but the last, then searches by bare name. "A\x"
    // therefore finds an x held by A or by any node below A.
    CSettings* node = FindNodeLocked(parts, parts.size() - 1);
    return node ? node->FindBareLocked(parts.back()) : nullptr;
}

COption* CSettings::FindOption(const std::string& path) {
    std::shared_lock lock(m_tree->mutex);
    return FindOptionLocked(SplitPath(path));
}

// Walks parts from at and, at the last part, updates the option found or adds one to the current
// node. registering is true only from RegisterValue.
BOOL CSettings::SetValueLocked(const std::vector<std::string>& parts, std::size_t at, const void* bytes,
                               int count, DWORD type, DWORD flags, bool registering) {
    if (at >= parts.size())
        return FALSE;
    // Every part before the last names a node, made when missing: setting "A\B\x" on an empty tree
    // creates A and B.
    if (at + 1 < parts.size()) {
        CSettings* child = FindChild(parts[at]);
        if (!child)
            child = MakeChild(parts[at]);
        return child->SetValueLocked(parts, at + 1, bytes, count, type, flags, registering);
    }
    // A bare name also reaches options of descendant nodes.
    if (COption* option = FindBareLocked(parts[at])) {
        // The type goes with the value: a refused value leaves both as they were.
        std::lock_guard optionLock(option->Lock());
        if (!option->StoreValue(bytes, count))
            return FALSE;
        option->SetType(type);
        // Flags of 0 keep the option's own flags; a new option gets OPTION_INSTANCE instead.
        if (flags)
            option->SetFlags(flags);
        return TRUE;
    }
    auto option = std::make_unique<COption>();
    option->SetName(parts[at]);
    option->SetType(type);
    option->SetFlags(flags ? flags : OPTION_INSTANCE);
    // The shared key is the id, the globals path and the name, so the same option under the same
    // id reaches one block in every process.
    if (flags & OPTION_SHARED)
        option->Share(m_id + m_globalsPath + "\\" + parts[at]); // clears bit 1 when the block fails
    // A default never replaces the live value that another running process keeps in the block.
    if ((!registering || !option->IsShared() || option->CreatedBlock()) && !option->StoreValue(bytes, count))
        return FALSE;
    m_options.push_back(std::move(option));
    return TRUE;
}

BOOL CSettings::SetValue(const std::string& path, const void* bytes, int count, DWORD type, DWORD flags) {
    std::unique_lock lock(m_tree->mutex);
    return SetValueLocked(SplitPath(path), 0, bytes, count, type, flags, false);
}

BOOL CSettings::SetString(const std::string& path, const std::string& text, DWORD flags) {
    std::string bytes = text.substr(0, text.find('\0')) + '\0';
    return SetValue(path, bytes.data(), static_cast<int>(bytes.size()), REG_SZ, flags);
}

BOOL CSettings::SetDWord(const std::string& path, DWORD value, DWORD flags) {
    return SetValue(path, &value, sizeof value, REG_DWORD, flags);
}

BOOL CSettings::SetDouble(const std::string& path, double value, DWORD flags) {
    return SetValue(path, &value, sizeof value, REG_BINARY, flags);
}

// Each text is kept up to its first zero, followed by a zero, and one more zero ends the list.
// {"a", "bc"} becomes a 0 b c 0 0, and an empty list is the single byte 0.
BOOL CSettings::SetStringList(const std::string& path, const std::vector<std::string>& list, DWORD flags) {
    std::string bytes;
    for (const auto& text : list)
        bytes += text.substr(0, text.find('\0')) + '\0';
    bytes += '\0';
    return SetValue(path, bytes.data(), static_cast<int>(bytes.size()), REG_MULTI_SZ, flags);
}

// selector 0 selects the live option, 1 what GetOrg returns, and 2 what GetDef returns. Any other
// selector, or a missing option, gives null.
COption* CSettings::Selected(const std::string& path, int selector) {
    COption* option = FindOptionLocked(SplitPath(path));
    if (!option)
        return nullptr;
    switch (selector) {
    case 0:
        return option;
    case 1:
        return option->GetOrg();
    case 2:
        return option->GetDef();
    default:
        return nullptr;
    }
}

// A missing option or copy reads as empty, 0 or 0.0; these getters cannot tell that from a stored
// empty or zero value.
std::string CSettings::GetString(const std::string& path, int selector) {
    std::shared_lock lock(m_tree->mutex);
    COption* option = Selected(path, selector);
    return option ? option->GetString() : std::string();
}

DWORD CSettings::GetDWord(const std::string& path, int selector) {
    std::shared_lock lock(m_tree->mutex);
    COption* option = Selected(path, selector);
    return option ? option->GetDWord() : 0;
}

double CSettings::GetDouble(const std::string& path, int selector) {
    std::shared_lock lock(m_tree->mutex);
    COption* option = Selected(path, selector);
    return option ? option->GetDouble() : 0.0;
}

CBuffer* CSettings::GetBuffer(const std::string& path, int selector) {
    std::shared_lock lock(m_tree->mutex);
    COption* option = Selected(path, selector);
    return option ? option->GetBuffer() : nullptr;
}

// Unlike the getters above, these report failure for a missing option or an unreadable value, and
// out is then left unchanged.
BOOL CSettings::GetString(const std::string& path, std::string& out, int selector) {
    std::shared_lock lock(m_tree->mutex);
    COption* option = Selected(path, selector);
    std::string bytes;
    if (!option || !option->ReadValue(bytes))
        return FALSE;
    out = bytes.substr(0, bytes.find('\0'));
    return TRUE;
}

BOOL CSettings::GetDWord(const std::string& path, DWORD& out, int selector) {
    std::shared_lock lock(m_tree->mutex);
    COption* option = Selected(path, selector);
    std::string bytes;
    if (!option || !option->ReadValue(bytes))
        return FALSE;
    DWORD number = 0; // bytes the value does not have read as zero
    std::memcpy(&number, bytes.data(), bytes.size() < sizeof number ? bytes.size() : sizeof number);
    out = number;
    return TRUE;
}

// Appends to list without clearing it and takes no selector. The bytes a 0 b c 0 0 give a and bc.
// Text after the last zero, up to the final byte, is dropped.
BOOL CSettings::GetStringList(const std::string& path, std::vector<std::string>& list) {
    std::shared_lock lock(m_tree->mutex);
    COption* option = FindOptionLocked(SplitPath(path));
    std::string bytes;
    if (!option || !option->ReadValue(bytes))
        return FALSE;
    std::string cur;
    // The last byte closes the list and is not scanned.
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
        if (bytes[i] == '\0') {
            list.push_back(cur);
            cur.clear();
        } else {
            cur += bytes[i];
        }
    }
    return TRUE;
}

// Declares an option with its default. An existing option, such as one loaded before, keeps its
// value and type and takes only the flags; a new one is made holding the default. Either way, the
// original copy is then taken and overwritten with the default bytes and type.
BOOL CSettings::RegisterValue(const std::string& path, const void* bytes, int count, DWORD type,
                              DWORD flags) {
    std::unique_lock lock(m_tree->mutex);
    auto parts = SplitPath(path);
    BOOL result = TRUE;
    if (COption* existing = FindOptionLocked(parts))
        existing->SetFlags(flags); // a stored value keeps its value and type
    else
        result = SetValueLocked(parts, 0, bytes, count, type, flags, true);
    // Looked up again because SetValueLocked may just have made the option. When that failed there
    // is no option, and no original is recorded.
    if (COption* option = FindOptionLocked(parts)) {
        option->CreateOrg();
        // The default's copy is what a restore to defaults brings back: a copy that did not take it
        // is a failed registration.
        if (!option->GetOrg()->StoreValue(bytes, count))
            result = FALSE;
        option->GetOrg()->SetType(type);
    }
    return result;
}

BOOL CSettings::RegisterString(const std::string& path, const std::string& text, DWORD flags) {
    std::string bytes = text.substr(0, text.find('\0')) + '\0';
    return RegisterValue(path, bytes.data(), static_cast<int>(bytes.size()), REG_SZ, flags);
}

BOOL CSettings::RegisterDWord(const std::string& path, DWORD value, DWORD flags) {
    return RegisterValue(path, &value, sizeof value, REG_DWORD, flags);
}

BOOL CSettings::RegisterDouble(const std::string& path, double value, DWORD flags) {
    return RegisterValue(path, &value, sizeof value, REG_BINARY, flags);
}

// RegisterString takes and releases the tree lock itself; the lock is taken again here only to
// mark the option.
BOOL CSettings::RegisterSecret(const std::string& path, const std::string& text, DWORD flags) {
    BOOL result = RegisterString(path, text, flags);
    std::unique_lock lock(m_tree->mutex);
    COption* option = FindOptionLocked(SplitPath(path));
    if (!option)
        return FALSE;
    option->SetSecret(TRUE);
    // Remembered by the node that holds it, so a later Load knows it as well.
    if (CSettings* node = NodeHolding(option))
        node->m_secretNames.insert(option->GetName());
    // The option is marked secret even when registration reported failure; FALSE comes only from a
    // missing option or from the registration's own result.
    return result;
}

// Compares pointers, so it finds the exact holder even when several nodes have options of the same
// name.
CSettings* CSettings::NodeHolding(const COption* option) {
    for (const auto& own : m_options)
        if (own.get() == option)
            return this;
    for (const auto& child : m_children)
        if (CSettings* node = child->NodeHolding(option))
            return node;
    return nullptr;
}

std::string CSettings::OptionPath(const std::string& name) const {
    return m_treePath.empty() ? name : m_treePath + "\\" + name;
}

// Load may add or replace nodes and options, so it takes the tree exclusively; Save only reads the
// tree and takes it shared.
LONG CSettings::Load() {
    std::unique_lock lock(m_tree->mutex);
    return CSettingsStore::Load(*this);
}

LONG CSettings::Save(int mask) {
    std::shared_lock lock(m_tree->mutex);
    return CSettingsStore::Save(*this, mask);
}

// This node's options first, then each child's subtree in order. Callers hold the tree mutex.
template <typename Fn> void CSettings::ForEachOption(Fn&& fn) {
    for (auto& option : m_options)
        fn(*option);
    for (auto& child : m_children)
        child->ForEachOption(fn);
}

// Succeeds only when every part but the last names an existing parent and the last names one of
// its children.
BOOL CSettings::DeleteNode(const std::string& path) {
    auto parts = SplitPath(path);
    if (parts.empty())
        return FALSE;
    // The tree stays locked throughout: the parent is used until the node is gone.
    std::unique_lock lock(m_tree->mutex);
    CSettings* parent = FindNodeLocked(parts, parts.size() - 1);
    if (!parent)
        return FALSE;
    auto it = std::find_if(parent->m_children.begin(), parent->m_children.end(),
                           [&](const auto& child) { return child->m_name == parts.back(); });
    if (it == parent->m_children.end())
        return FALSE;
    // The keys go first: when one cannot be deleted, the node stays as well and the answer is FALSE.
    if (!CSettingsStore::DeleteKeys(*parent, parts.back()))
        return FALSE;
    // Erasing the unique_ptr destroys the node with its whole subtree, so pointers into it are
    // invalid from here on.
    parent->m_children.erase(it);
    return TRUE;
}

std::vector<std::string> CSettings::GetSkippedValues() const {
    std::shared_lock lock(m_tree->mutex);
    std::vector<std::string> out;
    CollectSkipped(out);
    return out;
}

// This node's skipped names come first, then each child's in order.
void CSettings::CollectSkipped(std::vector<std::string>& out) const {
    out.insert(out.end(), m_skipped.begin(), m_skipped.end());
    for (const auto& child : m_children)
        child->CollectSkipped(out);
}

BOOL CSettings::RestoreOrg(const std::string& path) {
    std::shared_lock lock(m_tree->mutex);
    COption* option = FindOptionLocked(SplitPath(path));
    return option ? option->RestoreOrg() : FALSE;
}

BOOL CSettings::RestoreDef(const std::string& path) {
    std::shared_lock lock(m_tree->mutex);
    COption* option = FindOptionLocked(SplitPath(path));
    return option ? option->RestoreDef() : FALSE;
}

// Only persistent options whose flags share a bit with mask are restored. A failed restore makes
// the result FALSE but does not stop the walk.
BOOL CSettings::RestoreAll(int mask, bool fromOrg) {
    BOOL all = TRUE;
    ForEachOption([&](COption& option) {
        if (!option.IsPersistent() || !(option.GetFlags() & static_cast<DWORD>(mask)))
            return;
        if (!(fromOrg ? option.RestoreOrg() : option.RestoreDef()))
            all = FALSE; // skipped; the rest of the tree is restored all the same
    });
    return all;
}

// The tree lock is shared: restores change values under each option's own lock, not the tree's
// shape.
BOOL CSettings::Org2Cur(int mask) {
    std::shared_lock lock(m_tree->mutex);
    return RestoreAll(mask, true);
}

BOOL CSettings::Def2Cur(int mask) {
    std::shared_lock lock(m_tree->mutex);
    return RestoreAll(mask, false);
}

// Stops at the first persistent, masked option that is changed, searching this node before its
// children.
bool CSettings::IsChangedLocked(int mask) const {
    for (const auto& option : m_options)
        if (option->IsPersistent() && (option->GetFlags() & static_cast<DWORD>(mask)) && option->IsChanged())
            return true;
    for (const auto& child : m_children)
        if (child->IsChangedLocked(mask))
            return true;
    return false;
}

BOOL CSettings::IsChanged(int mask) {
    std::shared_lock lock(m_tree->mutex);
    return IsChangedLocked(mask) ? TRUE : FALSE;
}

// Changes a flag only, not the tree's shape, so a shared lock is enough.
BOOL CSettings::SetPersistent(const std::string& path) {
    std::shared_lock lock(m_tree->mutex);
    COption* option = FindOptionLocked(SplitPath(path));
    if (!option)
        return FALSE;
    option->SetPersistent(TRUE);
    return TRUE;
}

BOOL CSettings::ClearPersistent(const std::string& path) {
    std::shared_lock lock(m_tree->mutex);
    COption* option = FindOptionLocked(SplitPath(path));
    if (!option)
        return FALSE;
    option->SetPersistent(FALSE);
    return TRUE;
}

void CSettings::SetPersistentAll() {
    std::shared_lock lock(m_tree->mutex);
    ForEachOption([](COption& option) { option.SetPersistent(TRUE); });
}

void CSettings::ClearPersistentAll() {
    std::shared_lock lock(m_tree->mutex);
    ForEachOption([](COption& option) { option.SetPersistent(FALSE); });
}

// Destroys every option and child node. Pointers handed out earlier by GetOptionAt, GetChildAt,
// FindOption or a non-detaching FindNode are invalid afterwards.
void CSettings::RemoveAll() {
    std::unique_lock lock(m_tree->mutex);
    m_options.clear();
    m_children.clear();
}
