// Test helper: a second process that writes to the registry.
//   regprobe write KEY PREFIX N   N DWORD values PREFIX0..PREFIXn-1 under HKLM\KEY
//   regprobe batch KEY N          N values in one batch; prints "mid" halfway and waits for a line
//   regprobe get KEY NAME         prints a DWORD value
#include "platform/Registry.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

using platform::CRegKey;

int main(int argc, char** argv) {
    if (argc < 4)
        return 2;
    std::string cmd = argv[1];
    CRegKey key;
    if (LONG err = key.Create(HKEY_LOCAL_MACHINE, argv[2])) {
        std::fprintf(stderr, "create: %d\n", err);
        return 1;
    }
    if (cmd == "write" && argc == 5) {
        int n = std::atoi(argv[4]);
        for (int i = 0; i < n; ++i) {
            DWORD v = static_cast<DWORD>(i);
            std::string name = std::string(argv[3]) + std::to_string(i);
            if (LONG err = key.SetValue(name, REG_DWORD, &v, 4)) {
                std::fprintf(stderr, "set %s: %d\n", name.c_str(), err);
                return 1;
            }
        }
        return 0;
    }
    if (cmd == "batch") {
        int n = std::atoi(argv[3]);
        platform::CRegBatch batch;
        for (int i = 0; i < n; ++i) {
            if (i == n / 2) {
                std::printf("mid\n");
                std::fflush(stdout);
                std::string line;
                std::getline(std::cin, line);
            }
            DWORD v = static_cast<DWORD>(i);
            if (key.SetValue(std::string("v").append(std::to_string(i)), REG_DWORD, &v, 4))
                return 1;
        }
        if (batch.Commit())
            return 1;
        std::printf("done\n");
        return 0;
    }
    if (cmd == "get") {
        DWORD type = 0, v = 0, size = 4;
        if (key.QueryValue(argv[3], &type, &v, &size))
            return 1;
        std::printf("%u\n", v);
        return 0;
    }
    return 2;
}
