#pragma once
// The free-space block: a named mapping the panel's space reclaimer creates and every local camera
// (and camera-host, the panel's stand-in) opens by the same name. Each camera writes its free-space
// limit in MB into it; the reclaimer registers every local file system as a pair (its drive key,
// platform/DriveKey.h, and its low-space flag) and sets the flag while that file system is below the
// limit. The layout is the contract of those processes.

#include "platform/DriveKey.h"
#include "platform/WinTypes.h"

#include <cstddef>
#include <cstdint>

inline constexpr const char* kFreeSpaceBlockName = "{FDA5D270-41D3-4cb5-9FAF-11D4D04D589F}";
inline constexpr std::size_t kFreeSpacePairs = platform::kDriveKeys;

#pragma pack(push, 1)
struct FreeSpaceBlock {
    std::int32_t limit;
    // kFreeSpacePairs pairs of (drive key, low flag); a key of 0 ends the pairs in use.
    BYTE pairs[2 * kFreeSpacePairs];
};
#pragma pack(pop)
static_assert(sizeof(FreeSpaceBlock) == 260);
static_assert(offsetof(FreeSpaceBlock, pairs) == 4);
