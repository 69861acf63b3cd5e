// camera-host: a small window standing in for the panel's camera cell. It starts one lumivue
// under its own window ("ph=<window id> ini=<camera>.ini -h") and stops it when the window closes.
//   camera-host [CAMERA]        CAMERA defaults to "cam1"
#include "platform/MessageWindow.h"
#include "platform/Process.h"
#include "platform/VersionResource.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::string camera = argc > 1 ? argv[1] : "cam1";

    QWidget cell;
    cell.setWindowTitle(QString::fromStdString("Corvanta camera host: " + camera));
    auto* layout = new QVBoxLayout(&cell);
    auto* status = new QLabel(&cell);
    layout->addWidget(status);
    cell.resize(360, 120);
    platform::CMessageWindow window;
    // The cell answers what the camera sends it with 1, as a panel cell does for the codes it knows.
    window.Attach(&cell,
                  [](UINT message, WPARAM, LPARAM) -> LRESULT { return message == WM_COPYDATA ? 1 : 0; });
    cell.show();

    platform::CProcess lumivue;
    // lumivue lies beside this program.
    std::string self = platform::CurrentExecutablePath();
    std::string folder = self.substr(0, self.find_last_of('/'));
    if (!lumivue.Start(
            {folder + "/lumivue", "ph=" + std::to_string(window.Id()), "ini=" + camera + ".ini", "-h"},
            folder)) {
        std::fprintf(stderr, "camera-host: cannot start lumivue: %s\n", lumivue.ErrorText().c_str());
        return 1;
    }
    std::printf("started lumivue for %s under window %d\n", camera.c_str(), window.Id());
    std::fflush(stdout);
    status->setText(QString::fromStdString("lumivue runs for camera \"" + camera + "\" under window " +
                                           std::to_string(window.Id())));

    // When the camera ends by itself, say so; when this window closes, stop the camera.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!lumivue.IsAlive()) {
            status->setText(QString("lumivue ended with code %1").arg(lumivue.ExitCode()));
            watch.stop();
        }
    });
    watch.start(500);
    int code = app.exec();
    if (lumivue.IsAlive()) {
        lumivue.RequestStop();
        if (lumivue.Wait(20000) == WAIT_TIMEOUT)
            lumivue.Terminate(0);
    }
    return code;
}
