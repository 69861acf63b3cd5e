// replayo: plays the image archive the cameras record.
#include "platform/MessageBoxLog.h"
#include "player/AviExport.h"
#include "player/PrintSingleFrame.h"
#include "player/ScrubviewApp.h"
#include "player/SearchBar.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Unattended runs answer and write down the boxes (CORVANTA_MESSAGEBOX_LOG).
    platform::CMessageBoxLog boxes;
    CScrubviewApp player;
    PlayerParts parts;
    parts.searchBar = [&player](QWidget* parent, CPlayPanel& panel) -> std::unique_ptr<ISearchBar> {
        return std::make_unique<CSearchBar>(parent, panel, player.Options());
    };
    parts.aviExport = std::make_shared<CAviExport>();
    parts.printer = std::make_shared<CFramePrinter>();
    player.InitInstance(argc, argv, std::move(parts));
    return 0;
}
