// replayo: plays the image archive the cameras record.
#include "player/ScrubviewApp.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    CScrubviewApp player;
    player.InitInstance(argc, argv);
    return 0;
}
