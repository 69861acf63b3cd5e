// A program that uses the update checker's core library and nothing of the user interface, so that
// the linker proves the server side does without Qt Widgets, Qt Gui and X11.
#include "updater/CheckThread.h"
#include "updater/DownloadThread.h"
#include "updater/Updivo.h"

#include <cstdio>

int main() {
    updivo::CDownloadThread download;
    std::printf("form %s\n", updivo::CCheckThread::CheckForm("P", "1.2.3.4").c_str());
    return 0;
}
