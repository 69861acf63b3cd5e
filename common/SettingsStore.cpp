#include "common/SettingsStore.h"

#include "common/Secret.h"

#include <algorithm>
#include <cstdio>

using platform::CRegKey;

namespace {

// The longest value or key name a node takes from the registry.
constexpr std::size_t kMaxSettingsName = 260;

} // namespace

LONG CSettingsStore::LoadValues(CSettings& node, CRegKey& key, bool globals) {
    std::string name, data;
    DWORD type = 0;
    for (DWORD index = 0;; ++index) {
        LONG err = key.EnumValue(index, name, type, data);
        if (err == ERROR_NO_MORE_ITEMS)
            return ERROR_SUCCESS;
        if (err)
            return err;
        const std::string& keyPath = globals ? node.m_globalsPath : node.m_instancePath;
        if (name.size() >= kMaxSettingsName ||
            data.size() > static_cast<std::size_t>(CBuffer::kMaxCapacity)) {
            // One value we cannot hold must not cost every other value of the key.
            node.m_skipped.push_back(keyPath + "\\" + name);
            std::fprintf(stderr,
                         "{ CSettings::Load(): skipped value %s\\%.40s (name %zu characters, %zu bytes) }\n",
                         keyPath.c_str(), name.c_str(), name.size(), data.size());
            continue;
        }
        auto option = std::make_unique<COption>();
        option->SetName(name);
        option->SetType(type);
        // A sealed value is unsealed here, whatever its option; a registered secret stored in the
        // clear (from before it was one) loads as it is and is sealed by the next Save.
        const std::string text = type == REG_SZ ? data.substr(0, data.find('\0')) : std::string();
        const bool sealed = type == REG_SZ && IsSealedSecret(text);
        bool unsealed = true;
        if (sealed || node.m_secretNames.count(name)) {
            option->SetSecret(TRUE);
            if (sealed) {
                std::string plain;
                unsealed = UnsealSecret(text, plain, node.OptionPath(name));
                data = unsealed ? plain.substr(0, plain.find('\0')) + '\0' : std::string();
                std::fill(plain.begin(), plain.end(), '\0');
            }
        }
        bool takes = true; // the value goes into the option (not when a live block holds it)
        if (globals) {
            option->Share(node.m_id + node.m_globalsPath + "\\" + name);
            // A block that already existed holds the live value of the other processes.
            takes = !option->IsShared() || option->CreatedBlock();
            option->SetFlags(option->IsShared() ? OPTION_INSTANCE | OPTION_SHARED : OPTION_INSTANCE);
        }
        if (takes && (!unsealed || !option->StoreValue(data.data(), static_cast<int>(data.size())))) {
            // Neither garbage nor an empty value stands in for what is stored.
            option->SetUnreadable();
            if (!unsealed)
                std::fprintf(stderr, "{ CSettings::Load(): %s\\%.40s does not unseal }\n", keyPath.c_str(),
                             name.c_str());
        }
        option->CreateDef();
        node.m_options.push_back(std::move(option));
    }
}

LONG CSettingsStore::Load(CSettings& node) {
    CRegKey instance;
    if (LONG err = instance.Create(node.m_instanceRoot, node.m_instancePath, KEY_READ | KEY_WRITE))
        return err;
    CRegKey globals;
    if (!node.m_globalsPath.empty())
        if (LONG err = globals.Create(node.m_globalsRoot, node.m_globalsPath, KEY_READ | KEY_WRITE))
            return err;
    node.m_options.clear();
    node.m_children.clear();
    node.m_skipped.clear();
    if (LONG err = LoadValues(node, instance, false))
        return err;
    if (globals.IsOpen())
        if (LONG err = LoadValues(node, globals, true))
            return err;
    std::string name;
    for (DWORD index = 0; instance.EnumKey(index, name) == ERROR_SUCCESS; ++index)
        if (name.size() < kMaxSettingsName)
            node.MakeChild(name);
    if (globals.IsOpen())
        for (DWORD index = 0; globals.EnumKey(index, name) == ERROR_SUCCESS; ++index)
            if (name.size() < kMaxSettingsName && !node.FindChild(name))
                node.MakeChild(name);
    for (auto& child : node.m_children)
        if (LONG err = Load(*child))
            return err;
    return ERROR_SUCCESS;
}

// One value as Save writes it, read before the registry transaction opens.
struct CSettingsStore::PendingWrite {
    CSettings* node = nullptr;
    COption* option = nullptr; // null: only the node's keys are created
    bool shared = false;
    DWORD type = 0;
    std::string bytes;
};

void CSettingsStore::CollectWrites(CSettings& node, int mask, std::vector<PendingWrite>& writes,
                                   LONG& first) {
    PendingWrite keys;
    keys.node = &node;
    writes.push_back(std::move(keys));
    for (auto& option : node.m_options) {
        if (!option->IsPersistent() || !(option->GetFlags() & static_cast<DWORD>(mask)))
            continue;
        PendingWrite write;
        write.node = &node;
        write.option = option.get();
        write.shared = option->IsShared() != FALSE;
        if (!option->Snapshot(write.type, write.bytes)) {
            // What is stored stays: an unreadable option quietly, a timed-out shared read as an error.
            if (!option->IsUnreadable() && first == ERROR_SUCCESS)
                first = ERROR_SEM_TIMEOUT;
            continue;
        }
        if (option->IsSecret()) {
            std::string sealed;
            std::string plain = write.bytes.substr(0, write.bytes.find('\0'));
            const bool ok = SealSecret(plain, sealed, node.OptionPath(option->GetName()));
            std::fill(plain.begin(), plain.end(), '\0');
            std::fill(write.bytes.begin(), write.bytes.end(), '\0');
            if (!ok) {
                if (first == ERROR_SUCCESS)
                    first = ERROR_CANTWRITE; // never in the clear
                continue;
            }
            write.type = REG_SZ;
            write.bytes = sealed + '\0';
        }
        writes.push_back(std::move(write));
    }
    for (auto& child : node.m_children)
        CollectWrites(*child, mask, writes, first);
}

LONG CSettingsStore::Save(CSettings& root, int mask) {
    // Every value is read first: a shared value's mutex is never awaited inside the transaction.
    std::vector<PendingWrite> writes;
    LONG first = ERROR_SUCCESS;
    CollectWrites(root, mask, writes, first);

    // One transaction for the whole tree: a save of a hundred values costs one commit.
    platform::CRegBatch batch;
    std::vector<COption*> written;
    CRegKey instance, globals;
    for (const PendingWrite& write : writes) {
        LONG err = ERROR_SUCCESS;
        if (!write.option) {
            // A node's keys are created by a save, also when it has nothing to write.
            CSettings& node = *write.node;
            instance.Close();
            globals.Close();
            err = instance.Create(node.m_instanceRoot, node.m_instancePath, KEY_READ | KEY_WRITE);
            if (!err && !node.m_globalsPath.empty())
                err = globals.Create(node.m_globalsRoot, node.m_globalsPath, KEY_READ | KEY_WRITE);
        } else {
            CRegKey& key = write.shared ? globals : instance;
            err = key.IsOpen() ? key.SetValue(write.option->GetName(), write.type, write.bytes.data(),
                                              write.bytes.size())
                               : ERROR_INVALID_HANDLE; // shared, but the node has no globals key
            if (err == ERROR_SUCCESS)
                written.push_back(write.option);
        }
        if (err && first == ERROR_SUCCESS)
            first = err;
    }
    const LONG commit = batch.Commit();
    if (commit) {
        // Nothing reached the store: the values are still unsaved.
        return first ? first : commit;
    }
    for (COption* option : written)
        option->SetChanged(FALSE);
    return first;
}

bool CSettingsStore::DeleteKeys(const CSettings& parent, const std::string& name) {
    auto deleteBelow = [&](HKEY root, const std::string& keyPath) {
        CRegKey key;
        if (key.Create(root, keyPath, KEY_READ | KEY_WRITE))
            return false;
        LONG err = key.DeleteTree(name);
        return err == ERROR_SUCCESS || err == ERROR_FILE_NOT_FOUND; // never saved: nothing to delete
    };
    if (!deleteBelow(parent.m_instanceRoot, parent.m_instancePath))
        return false;
    return parent.m_globalsPath.empty() || deleteBelow(parent.m_globalsRoot, parent.m_globalsPath);
}
