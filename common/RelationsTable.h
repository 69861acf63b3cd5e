#pragma once
// The relations table that the panel writes and its local cameras read (the layout below is the
// contract of both sides): int32 current bank (0 or 1), two banks of 256 RelationEntry records,
// 256 x 1024 spare bytes. The panel fills the bank that is not current under the mutex and then
// stores its index; a camera reads its own entry of the current bank under the same mutex. A
// master's status byte is written by that camera without the mutex (a single byte).

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct RelationEntry {
    // The number of slaves (a master when 1 or more; may exceed 256), 0, or -1 for a slave.
    std::int32_t role;
    // The camera's name; an empty name ends the entries in use.
    char name[255];
    // The first `role` of them are the master's slaves (at most 256 are stored).
    char slaves[256][255];
    // 1 while the master records motion.
    std::uint8_t status;
    std::uint8_t reserved[12];
};

struct RelationsTable {
    std::int32_t bank;
    RelationEntry banks[2][256];
    char spare[256][1024];
};
#pragma pack(pop)
static_assert(sizeof(RelationEntry) == 65552);
static_assert(offsetof(RelationEntry, status) == 65539);
static_assert(sizeof(RelationsTable) == 33824772);

inline constexpr const char* kRelationsMappingName = "{63E12AA4-CC86-42a3-94A2-B247D85B059C}";
inline constexpr const char* kRelationsMutexName = "{B46E5E59-DABF-4efc-AAE8-EFB900BE473A}";
inline constexpr int kRelationEntries = 256;
inline constexpr int kRelationSlaveNames = 256;
