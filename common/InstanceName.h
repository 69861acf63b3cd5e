#pragma once
// The instance name of a camera: the "ini=" value of its command line without its extension. The
// camera and the panel (which builds that value from a camera's name) apply the same rule, because
// the name becomes registry paths, file names and object names and must not reach outside its own.

#include <cstddef>
#include <string>

inline constexpr std::size_t kMaxInstanceName = 200;

// The instance name from the "ini=" value: cut before its last point. Empty when the name holds
// anything but letters, digits, "_", "-" and ".", holds "..", is "." or is longer than
// kMaxInstanceName bytes.
std::string InstanceNameFromIni(const std::string& iniValue);
