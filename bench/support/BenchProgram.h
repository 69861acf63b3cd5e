#pragma once
// Where the benchmark program lies: the suite's programs are built into the same folder.

#include <string>
#include <unistd.h>

namespace corvanta::bench {

// The folder of this program, without a closing "/"; empty when it cannot be read.
inline std::string ProgramFolder() {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return {};
    const std::string path(self, static_cast<std::size_t>(n));
    return path.substr(0, path.find_last_of('/'));
}

} // namespace corvanta::bench
