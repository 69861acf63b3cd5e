#pragma once
// Registry trees as REGEDIT4 text for event reports. The export only reads the registry.
//
// A request is a root name, a backslash and a sub-key path. The part before the first backslash is
// compared, case-sensitively, with the first as many characters of each root's long and then short
// name, in the order of the table below, so a leading part of a name ("HKEY", "HKC", or nothing at
// all for a request that begins with a backslash) selects the first root it begins:
// HKEY_CLASSES_ROOT. HKEY_CURRENT_CONFIG, HKEY_USERS, HKEY_PERFORMANCE_DATA and HKEY_DYN_DATA hold
// no keys here, so their exports fail.
//
// File layout, lines ended by CR LF: "REGEDIT4"; per key, depth first, an empty line and
// "[<full path>]", then one line per value in the registry's order, then the sub-keys. Strings are
// written with backslash and double quote escaped, bytes 0x20 to 0x7E and valid UTF-8 as they are
// and every other byte as "\xx"; DWORDs as "dword:" and eight digits; REG_EXPAND_SZ and every other
// type as "hex(<type>):" bytes, REG_BINARY as "hex:" bytes, 17 on the first line and 16 on each
// continuation line, which begins with a comma.
//
// Waits: each registry read waits at most 30 s for another process's write (platform/Registry.h).

#include "platform/Registry.h"

#include <string>
#include <string_view>

enum class ExportRoot {
    ClassesRoot,
    CurrentUser,
    LocalMachine,
    CurrentConfig,
    Users,
    PerformanceData,
    DynData,
    Unknown,
};

// The root a request's root part selects, or false.
bool SelectExportRoot(std::string_view rootPart, ExportRoot& root);
// "HKEY_LOCAL_MACHINE" ..., "UNKNOWN" for a root outside the table.
const char* ExportRootName(ExportRoot root);

// False when either text is empty, the request has no backslash, its root part selects no root, or
// the export fails (the output file is then removed).
bool ExportRegistryKey(const std::string& request, const std::string& outputPath);
// Creates (or replaces, never through a link) the file, writes "REGEDIT4" and the tree.
bool ExportRegistryTree(ExportRoot root, const std::string& subKeyPath, const std::string& outputPath);

// One value line (without opening anything): exposed for the tests of the text forms.
std::string RegistryValueLine(const std::string& name, DWORD type, const std::string& data);
