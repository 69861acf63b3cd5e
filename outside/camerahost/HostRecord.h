#pragma once
// What camera-host speaks as the panel's stand-in: the record exchanged with WM_COPYDATA and the
// free-space record (both from common/, as the camera and the panel use them), the two rights
// events and the relations table as the panel knows them, and the host's own control messages.

#include "common/FreeSpaceBlock.h"
#include "common/PanelCommandBlock.h"
#include "platform/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace camerahost {

// The record as bytes: the host reads what it gets field by field, so it logs short and foreign
// records too.
inline constexpr std::size_t kRecordBytes = sizeof(PanelCommandBlock);
inline constexpr std::size_t kTagOffset = offsetof(PanelCommandBlock, tag);
inline constexpr std::size_t kTagBytes = sizeof(PanelCommandBlock::tag);
inline constexpr std::size_t kTextOffset = offsetof(PanelCommandBlock, text);
inline constexpr std::size_t kTextBytes = sizeof(PanelCommandBlock::text);
inline constexpr ULONG_PTR kRecordData = kPanelCommandData;
inline constexpr const char* kTag = kPanelTag;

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

// The free-space record (common/FreeSpaceBlock.h).
inline constexpr const char* kFreeSpaceName = kFreeSpaceBlockName;
inline constexpr std::size_t kFreeSpaceBytes = sizeof(FreeSpaceBlock);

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
