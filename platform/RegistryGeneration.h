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
// small read of the store's shared index, no lookup of keys.
std::uint64_t RegistryGeneration();

} // namespace platform
