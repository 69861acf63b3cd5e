#pragma once
// CSettingsStore: where a settings tree (common/Settings.h) meets the registry. Load rebuilds a node
// and everything below it from its keys, unsealing sealed values; Save reads every value first and
// then writes the whole subtree in one registry transaction, sealing secrets; DeleteKeys removes a
// child's keys. It holds no state and no lock: CSettings calls it with the tree lock held
// (exclusive for Load and DeleteKeys, shared for Save). Waits as written in Settings.h.

#include "common/Settings.h"
#include "platform/Registry.h"

#include <string>
#include <vector>

class CSettingsStore {
public:
    // CSettings::Load and CSettings::Save of node (see there).
    static LONG Load(CSettings& node);
    static LONG Save(CSettings& node, int mask);
    // Deletes the keys of parent's child name with everything below them; false when a key could
    // not be deleted (a key never saved counts as deleted).
    static bool DeleteKeys(const CSettings& parent, const std::string& name);

private:
    struct PendingWrite;
    static LONG LoadValues(CSettings& node, platform::CRegKey& key, bool globals);
    // Save's first step, without the registry: what each node writes, with every value read.
    static void CollectWrites(CSettings& node, int mask, std::vector<PendingWrite>& writes, LONG& first);
};
