// Test helper: a camera that lists ports in the shared used-port list, as its servers' start does.
//   port-lister INSTANCE FIRST COUNT
// Registers the shared list, prints "ready", waits for a line, lists the ports FIRST to
// FIRST + COUNT - 1 in "HttpSvr\PortsUsed" one by one, and prints "listed N" (those that had the
// port mutex). Nothing is saved: the test holds the shared value open and reads it.
#include "camera/SettingsTable.h"
#include "common/Settings.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4)
        return 2;
    CSettings root;
    root.SetId(kLumivueSettingsId);
    root.SetKey(HKEY_LOCAL_MACHINE, std::string(kInstancesKey) + "\\" + argv[1]);
    root.SetGlobalsKey(HKEY_LOCAL_MACHINE, kGlobalsKey);
    if (root.Load() != ERROR_SUCCESS)
        return 1;
    root.RegisterString("HttpSvr\\PortsUsed", "", OPTION_SHARED);
    const int first = std::atoi(argv[2]), count = std::atoi(argv[3]);
    std::printf("ready\n");
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
    int listed = 0;
    for (int port = first; port < first + count; ++port)
        listed += ListUsedPort(root, "HttpSvr\\PortsUsed", port) ? 1 : 0;
    std::printf("listed %d\n", listed);
    std::fflush(stdout);
    return 0;
}
