#pragma once
// The panel's camera records: one registry key per camera cell under HKLM
// "Software\Corvanta\Gridvue\Lumivues", named by the camera's normalised name. A local camera's
// `lumivue` keeps its own settings in the same key, so the panel reads the whole key but writes only
// its own values, all cameras in one transaction: what a running camera wrote meanwhile stays.
//
// Names become key paths, the target of a record's deletion and a camera's instance name, so a name
// counts only when its normalised form also passes the camera's "ini=" rule (InstanceNameFromIni).
// Passwords are stored sealed (common/Secret.h, the value's name "Password" as associated data); one
// that does not unseal reads as empty.

#include "common/CameraRecordsKey.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr const char* kLocalCameraUser = "console";
inline constexpr const char* kLocalCameraHost = "127.0.0.1";
inline constexpr const char* kDefaultLocalCameraPassword = "tabloid";
// The panel setting that holds the fixed password of the local cells (sealed; absent: the default).
inline constexpr const char* kLocalCameraPasswordValue = "LocalCameraPassword";
// "Slaves\%d" values beyond a master's list are set to "" up to this index (never deleted).
inline constexpr int kMaxSlaveValues = 256;
inline constexpr int kMaxLocalCameras = 256;

inline constexpr const char* kInvalidInputPrefix = "<font color=red>INVALID INPUT</font><br><hr><br>";
inline constexpr const char* kCameraNameRule =
    "Camera name may hold only letters, digits, blanks, _, - and .";

// The display name in lower case with every blank replaced by "_".
std::string NormaliseCameraName(const std::string& displayName);
// Whether the normalised name can name a camera (a key, an instance): see above.
bool IsUsableCameraName(const std::string& displayName);

// A whole number as typed (digits only, as the dialogs check them); past INT32_MAX it stays there.
int ParsePort(const std::string& digits);

struct CameraRecord {
    std::string key;         // the sub-key's name
    std::string displayName; // "CameraName", else the key's name
    bool hasType = false;
    std::uint32_t type = 0; // "CameraType": 1 local, 0 remote
    bool hasIndex = false;
    std::uint32_t layoutIndex = 0;
    int port = 80; // "HttpSvr\Port"
    std::string userId, password, comments, ip, navilo;
    bool isSlave = false;
    std::vector<std::string> slaves; // "Slaves" values in the store's order
};

// Every sub-key of the records key, in the store's order (sorted without regard to case). Records
// whose name cannot name a camera are left out, untouched, with a line on standard error.
std::vector<CameraRecord> ReadCameraRecords();

// What the panel writes of one cell.
struct CameraRecordWrite {
    std::string key; // the normalised name
    std::uint32_t layoutIndex = 0;
    std::uint32_t type = 0;
    std::string displayName, userId, password, ip, comments;
    // Remote cells.
    std::string navilo;
    int port = 0;
    // Local cells.
    bool isSlave = false;
    std::vector<std::string> slaves;
};

// Writes the panel's values of every record in one transaction. False when the transaction or a
// seal failed (nothing written then).
bool WriteCameraRecords(const std::vector<CameraRecordWrite>& records);

// Deletes a record's key with everything below it; false when the name is not usable or the key
// could not be deleted.
bool DeleteCameraRecord(const std::string& normalisedName);
