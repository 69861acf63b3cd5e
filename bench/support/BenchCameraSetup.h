#pragma once
// What the camera benchmarks store before they start a camera, and the ports they give it.

#include "platform/Registry.h"

#include <arpa/inet.h>
#include <cstdint>
#include <netinet/in.h>
#include <random>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace corvanta::bench {

inline void StoreDword(const std::string& key, const std::string& name, DWORD value) {
    platform::CRegKey k;
    k.Create(HKEY_LOCAL_MACHINE, key);
    k.SetValue(name, REG_DWORD, &value, sizeof value);
}

inline void StoreString(const std::string& key, const std::string& name, const std::string& text) {
    platform::CRegKey k;
    k.Create(HKEY_LOCAL_MACHINE, key);
    k.SetValue(name, REG_SZ, text.c_str(), text.size() + 1);
}

// Two free neighbouring ports (the HTTP server's and the command socket's); 0 when none.
inline int FreePorts() {
    std::mt19937 random(std::random_device{}());
    for (int tries = 0; tries < 1000; ++tries) {
        const int base = std::uniform_int_distribution<int>(20000, 30000)(random);
        bool free = true;
        std::vector<int> held;
        for (int port : {base, base + 1}) {
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in at{};
            at.sin_family = AF_INET;
            at.sin_port = htons(static_cast<std::uint16_t>(port));
            free = free && fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
            if (fd >= 0)
                held.push_back(fd);
        }
        for (int fd : held)
            close(fd);
        if (free)
            return base;
    }
    return 0;
}

} // namespace corvanta::bench
