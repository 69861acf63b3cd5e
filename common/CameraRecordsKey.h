#pragma once
// Where the cameras' records live: one key per camera under HKLM, named by its instance name
// (common/InstanceName.h). The panel writes the records, each local camera keeps its own settings in
// its key, and the player, the scheduler and the panel's space reclaimer read them, so the path is a
// contract of all these programs; stored registries depend on its text.

inline constexpr const char* kCameraRecordsKey = "Software\\Corvanta\\Gridvue\\Lumivues";
