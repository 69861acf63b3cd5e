// A program that uses the core libraries (platform, common, head, scheduler) and nothing of the user
// interface. It is built with the tests so that the linker proves the core libraries do without Qt
// Widgets and X11: CheckNeeded.cmake reads its dynamic section. Run, it prints one line of each.
#include "common/Helpers.h"
#include "head/HeadWindowLink.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "scheduler/Scheduler.h"

#include <cstdio>

int main() {
    CScheduler scheduler;
    std::printf("registry %s\n", platform::RegistryPath().c_str());
    std::printf("round %d\n", RoundToInt(2.5f));
    std::printf("schedules %d\n", scheduler.GetCount());
    // Without the user-interface library a box goes to standard error and gets its first button.
    std::printf("box %d\n", platform::MessageBox(0, "core program", "layering", MB_YESNO));
    return 0;
}
