#pragma once
// What camera-host speaks, written down here as the panel knows it (the host is the panel's stand-in
// and keeps its own copy): the record exchanged with WM_COPYDATA, the two rights events, the
// relations table and the free-space record, and the host's own control messages.

#include "platform/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace camerahost {

// The record: int32 code, 100 bytes of tag, 1024 bytes of text; dwData 14.
inline constexpr std::size_t kRecordBytes = 1128;
inline constexpr std::size_t kTagOffset = 4;
inline constexpr std::size_t kTagBytes = 100;
inline constexpr std::size_t kTextOffset = 104;
inline constexpr std::size_t kTextBytes = 1024;
inline constexpr ULONG_PTR kRecordData = 14;
inline constexpr const char* kTag = "Skeyra-Lumivue-Gridvue";

// Replies: 100 to a rights request that the panel will answer with an event, 1 to another code it
// handles, 0 otherwise.
inline constexpr LRESULT kRightsAccepted = 100;

inline constexpr const char* kGrantedEvent = "F58F50E1-76DA-4b0b-9FE7-8E235AA287EE";
inline constexpr const char* kRefusedEvent = "F58F50E1-76DA-4b0b-8FE7-8E235AA287EE";

// The relations table: int32 current bank, two banks of 256 entries, 256 x 1024 spare bytes. An
// entry: int32 relation (slave count, or -1 for a slave), name[255], 256 slave names of 255 bytes,
// the master's status byte, 12 bytes spare.
inline constexpr const char* kRelationsName = "{63E12AA4-CC86-42a3-94A2-B247D85B059C}";
inline constexpr const char* kRelationsMutexName = "{B46E5E59-DABF-4efc-AAE8-EFB900BE473A}";
inline constexpr std::size_t kRelationsBytes = 33824772;
inline constexpr std::size_t kEntryBytes = 65552;
inline constexpr std::size_t kBankBytes = 256 * kEntryBytes;
inline constexpr std::size_t kEntryNameOffset = 4;
inline constexpr std::size_t kEntrySlavesOffset = 259;
inline constexpr std::size_t kEntryStatusOffset = 65539;
inline constexpr std::size_t kNameBytes = 255;
inline constexpr int kEntries = 256;
inline constexpr int kSlaveNames = 256;
inline constexpr DWORD kRelationsLockMs = 5000;

// The free-space record: int32 limit in MB, then 128 pairs of (drive key, low flag).
inline constexpr const char* kFreeSpaceName = "{FDA5D270-41D3-4cb5-9FAF-11D4D04D589F}";
inline constexpr std::size_t kFreeSpaceBytes = 260;
inline constexpr std::size_t kFreeSpacePairs = 128;

// A control request of `camera-host ctl` to the running host: WM_COPYDATA with this dwData and the
// command's words separated by tabs.
inline constexpr ULONG_PTR kControlData = 0x4354524C;
// The host's answer to a control request that sent a record and got no answer in time.
inline constexpr LRESULT kNoReply = -1;
// Where a running host names its window and its camera's main window (two int32), by camera.
inline std::string HostDirectoryName(const std::string& camera) {
    return "camera-host " + camera;
}

} // namespace camerahost
