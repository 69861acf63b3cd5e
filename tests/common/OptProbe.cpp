// Test helper: a camera-like process sharing settings with the test.
//   optprobe INSTANCE get PATH          loads, registers PATH as a shared text, prints its value
//   optprobe INSTANCE set PATH VALUE    the same, sets VALUE, prints "set" and waits for a line
// Nothing is saved: what the other process sees comes through the shared block.
#include "common/Settings.h"

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc < 4)
        return 2;
    CSettings root;
    root.SetId("61275990-2513-43de-83CC-BD852CBB01C0");
    root.SetKey(HKEY_LOCAL_MACHINE, std::string("Software\\Corvanta\\Gridvue\\Lumivues\\") + argv[1]);
    root.SetGlobalsKey(HKEY_LOCAL_MACHINE, "Software\\Corvanta\\Gridvue\\LumivueGlobals");
    if (root.Load())
        return 1;
    std::string cmd = argv[2], path = argv[3];
    root.RegisterString(path, "", OPTION_SHARED);
    if (cmd == "get") {
        std::printf("%s\n", root.GetString(path).c_str());
        return 0;
    }
    if (cmd == "set" && argc == 5) {
        root.FindOption(path)->SetString(argv[4]);
        std::printf("set\n");
        std::fflush(stdout);
        std::string line;
        std::getline(std::cin, line);
        return 0;
    }
    return 2;
}
