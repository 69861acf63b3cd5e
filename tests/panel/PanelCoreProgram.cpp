// Links the panel's core library alone, so that its dynamic section shows it does without Qt
// Widgets, Qt Gui and X11 (tests/layering/CheckNeeded.cmake reads it). Run, it prints the AutoScan
// period of an interval of 0.
#include "panel/PanelSettings.h"

#include <cstdio>

int main() {
    std::printf("period %u\n", AutoScanPeriodMs(0));
    return 0;
}
