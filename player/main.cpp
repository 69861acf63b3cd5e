// replayo: plays the image archive the cameras record.
#include "platform/MessageBoxLog.h"
#include "player/ScrubviewApp.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Unattended runs answer and write down the boxes (CORVANTA_MESSAGEBOX_LOG).
    platform::CMessageBoxLog boxes;
    CScrubviewApp player;
    player.InitInstance(argc, argv);
    return 0;
}
