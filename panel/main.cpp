// gridvue: the multi-camera panel.
#include "panel/Layout.h"
#include "panel/MyFullScreenWindow.h"
#include "panel/PanelApp.h"
#include "platform/MessageBoxLog.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The panel ends by its shutdown only, never because a window happens to be hidden.
    app.setQuitOnLastWindowClosed(false);
    std::string line;
    for (int i = 1; i < argc; ++i)
        line.append(i > 1 ? " " : "").append(argv[i]);

    platform::CMessageBoxLog boxes;
    CPanelApp theApp;
    theApp.WatchTerminationSignals();
    theApp.SetLayoutFactory([](CSettings* settings) { return std::make_unique<CLayout>(settings); });
    if (!theApp.InitInstance(line)) {
        theApp.ExitInstance();
        return 0;
    }
    QObject::connect(theApp.MainWindow(), &CMyFullScreenWindow::windowDestroyed, &app, &QApplication::quit,
                     Qt::QueuedConnection);
    const int code = app.exec();
    theApp.ExitInstance();
    return code;
}
