/*
 * Turns an "ini=" value into an instance name by cutting at its last point and checking what
 * remains; any rejected name comes back empty.
 */
#include "common/InstanceName.h"

std::string InstanceNameFromIni(const std::string& iniValue) {
    std::string name = iniValue;
    auto dot = name.find_last_of('.');
    if (dot != std::string::npos)
        name.resize(dot);
    // Example: "cam.1.ini" gives "cam.1", which is kept; "a..b.ini" gives "a..b", which is
    // rejected.
    if (name.empty() || name.find("..") != std::string::npos || name == "." || name.size() > kMaxInstanceName)
        return {};
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                  c == '-' || c == '.';
        if (!ok)
            return {};
    }
    return name;
}
