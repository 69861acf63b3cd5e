#pragma once
// The camera program's settings vocabulary: every setting with its path, type, default and scope,
// in registration order, and the first-start choice of the TCP ports.

#include "common/CameraRecordsKey.h"
#include "platform/WinTypes.h"

#include <functional>
#include <string>
#include <vector>

class CSettings;

struct SettingRow {
    // Port: a DWORD whose default is the chosen HTTP port plus number. Secret: a String stored
    // sealed (CSettings::RegisterSecret).
    enum Kind { Dword, String, Double, Port, Secret };
    const char* path;
    Kind kind;
    long long number; // Dword default (negative values stored as two's complement)
    double real;      // Double default
    const char* text; // String or Secret default; nullptr for a default computed from the folders
    DWORD scope;
};

// Rows 1 to 116, in registration order.
const std::vector<SettingRow>& SettingsKeyTable();

// What the computed defaults are made of.
struct SettingsContext {
    std::string programFolder; // with a trailing "/"
    std::string iniName;       // instance name without its leading separator
};

// The default text of a string row; computed rows are built from the context.
std::string DefaultText(const SettingRow& row, const SettingsContext& context);

// Registers rows [first, last) of the table (0-based) with their defaults; P is the chosen HTTP port,
// the default of "HttpSvr\DefaultPort" and "HttpSvr\Port" (the command socket takes P + 1).
void RegisterRows(CSettings& root, std::size_t first, std::size_t last, const SettingsContext& context,
                  int port);

// Index of the first row registered after the port choice ("HttpSvr\DefaultPort").
std::size_t FirstPortRow();

// The ports of one list text ("9000,9010," or ",9000"), in order; an item that is no number, an
// empty one included, counts as 0.
std::vector<int> ParsePortList(const std::string& list);

// Every port listed in "HttpSvr\PortsUsed" and then "PHPSocket\PortsUsed" (an item that is no
// number counts as 0).
void GetUsedPorts(CSettings& root, std::vector<int>& ports);

// Proposes a port: 9000 for start <= 0, else start + 10; moved up in steps of 10 until no listed
// port lies within 8 of it.
int FindFreePort(CSettings& root, int start);

// The first-start port choice under the port mutex: a camera that never stored "HttpSvr\Port"
// takes FindFreePort(0) and lists it in "HttpSvr\PortsUsed" (compared as numbers). Returns P; 0
// when another process held the mutex for kPortMutexWaitMs (it runs on the GUI thread at start-up).
int ChooseHttpPort(CSettings& root);

inline constexpr DWORD kPortMutexWaitMs = 5000;

// Runs edit under the port mutex that every camera takes to change the shared lists of used ports;
// false (edit not run) when another thread or process held it for kPortMutexWaitMs. The mutex
// keeps out the other threads of this process as it keeps out other processes.
bool WithPortMutex(const std::function<void()>& edit);

// Adds port to the used-port list `setting` ("HttpSvr\PortsUsed" or "PHPSocket\PortsUsed") under
// the port mutex unless it is listed (ports compare as numbers). False when the mutex was not had:
// the list is then left alone, as a write outside the mutex can drop another camera's entry.
bool ListUsedPort(CSettings& root, const char* setting, int port);

inline constexpr const char* kPortMutexName = "PORT_MUTEX_15DB5878-9865-4653-9F32-786C37A71767";
inline constexpr const char* kLumivueSettingsId = "61275990-2513-43de-83CC-BD852CBB01C0";
inline constexpr const char* kProductRootKey = "Software\\Corvanta\\Gridvue";
inline constexpr const char* kInstancesKey = kCameraRecordsKey;
inline constexpr const char* kGlobalsKey = "Software\\Corvanta\\Gridvue\\LumivueGlobals";
