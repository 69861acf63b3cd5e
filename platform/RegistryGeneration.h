#pragma once
// A cheap change mark of the registry store, for caches of registry values. The number changes
// whenever the store may have changed since the last call: a committed write by any process (this
// one included) or a switch of the data root to another store. While nothing is written it stays
// the same, so a cache keeps a value together with the number read just before it read the value,
// and reads again when the number differs.

#include <cstdint>

namespace platform {

// A commit is seen by the first call that begins after it. When the store cannot tell (no store
// file yet, a read error), every call returns a new number, so that nothing is kept. Costs one
// small read of the store's shared index (a few file-lock calls), no lookup of keys.
std::uint64_t RegistryGeneration();

// While one lives, RegistryGeneration on its thread asks the store once and then answers the same
// number, so that a burst of cached reads (every stored date of a scheduler tick) costs one look
// at the store and sees one state of it. Commits made meanwhile count from the next call after
// the outermost one ends. Nests.
class CRegistryGenerationHold {
public:
    CRegistryGenerationHold();
    ~CRegistryGenerationHold();
    CRegistryGenerationHold(const CRegistryGenerationHold&) = delete;
    CRegistryGenerationHold& operator=(const CRegistryGenerationHold&) = delete;
};

} // namespace platform
