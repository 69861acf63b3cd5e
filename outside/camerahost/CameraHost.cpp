// camera-host: the panel's stand-in for one camera. It keeps what the panel keeps for its cameras
// (the rights events, the relations table and its mutex, the free-space record with a pair for every
// local file system), starts one lumivue under its cell window ("ph=<window id> ini=<camera>.ini
// -h"), answers the camera's records as a cell does, shows the camera's display window inside
// itself (on X11), and prints every record. When its window closes (or it gets SIGTERM or SIGINT,
// or `ctl destroy`), the cell goes; the camera then ends by itself when it watches its parent, and
// the host waits for it (bounded) before it ends.
//   camera-host [--answer-zero] [--rights=MODE] [--relations=SPEC] [CAMERA]
//       CAMERA defaults to "cam1"
//       --answer-zero    answer 0 to every record, as a cell that does not know the camera
//       --rights=MODE    after a rights request: grant (default), refuse, none, or one (answer 1)
//       --relations=SPEC the relations table: "NAME", "NAME>SLAVE,...", "NAME<" separated by ";"
//                        (default: the camera alone)
//   camera-host ctl CAMERA COMMAND ...   see HostControl.h
// Output lines (standard output):
//   host window <id> native <X window id or 0>
//   started lumivue pid <pid>
//   record code <code> text "<text, bytes below 0x20 as \xHH>" pid <sending process> from <window id the
//                                    sender names (wParam)>
//   rights grant|refuse|none       (after the answer to a rights request)
//   control <command> [<arguments>]
//   embedded <X window id>  |  not embedded: <why>
//   lumivue ended with code <code>
#include "outside/camerahost/HostCell.h"
#include "outside/camerahost/HostControl.h"
#include "outside/camerahost/PanelObjects.h"
#include "platform/Messages.h"
#include "platform/Process.h"
#include "platform/VersionResource.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

std::atomic<bool> g_stop{false};

void OnSignal(int) {
    g_stop = true;
}

// How long the host waits for the camera to end after its cell went.
constexpr DWORD kCameraEndWaitMs = 20000;

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "ctl") {
        // No user interface: the platform's messages need only the core application.
        QCoreApplication app(argc, argv);
        return camerahost::RunControl(std::vector<std::string>(argv + 2, argv + argc));
    }

    QApplication app(argc, argv);
    bool answerZero = false;
    camerahost::RightsMode rights = camerahost::RightsMode::Grant;
    std::string camera = "cam1";
    std::string relations;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--answer-zero") {
            answerZero = true;
        } else if (arg.rfind("--rights=", 0) == 0) {
            if (!camerahost::ParseRightsMode(arg.substr(9), rights)) {
                std::fprintf(stderr, "camera-host: unknown rights mode \"%s\"\n", arg.substr(9).c_str());
                return 1;
            }
        } else if (arg.rfind("--relations=", 0) == 0) {
            relations = arg.substr(12);
        } else {
            camera = arg;
        }
    }
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);

    // What the panel keeps before it starts its cameras.
    camerahost::CPanelObjects objects;
    if (!objects.Create()) {
        std::fprintf(stderr, "camera-host: %s\n", objects.ErrorText().c_str());
        return 1;
    }
    objects.UpdateRelations(camerahost::ParseRelations(relations.empty() ? camera : relations));

    auto top = std::make_unique<QWidget>();
    top->setWindowTitle(QString::fromStdString("Corvanta camera host: " + camera));
    auto* layout = new QVBoxLayout(top.get());
    auto* status = new QLabel(top.get());
    auto* area = new camerahost::CCellArea(top.get());
    layout->addWidget(status);
    layout->addWidget(area, 1);
    top->resize(372, 340);

    auto cell = std::make_unique<camerahost::CHostCell>(top.get(), area, camera, objects);
    cell->SetAnswerZero(answerZero);
    cell->SetRightsMode(rights);
    cell->OnDestroyRequest([&app] { app.quit(); });
    if (!cell->Attach()) {
        std::fprintf(stderr, "camera-host: cannot make the cell window\n");
        return 1;
    }
    top->show();
    std::printf("host window %d native %u\n", cell->Id(), platform::NativeWindowId(top.get()));
    std::fflush(stdout);

    platform::CProcess lumivue;
    // lumivue lies beside this program.
    std::string self = platform::CurrentExecutablePath();
    std::string folder = self.substr(0, self.find_last_of('/'));
    if (!lumivue.Start(
            {folder + "/lumivue", "ph=" + std::to_string(cell->Id()), "ini=" + camera + ".ini", "-h"},
            folder)) {
        std::fprintf(stderr, "camera-host: cannot start lumivue: %s\n", lumivue.ErrorText().c_str());
        return 1;
    }
    cell->SetCameraPid(lumivue.Pid());
    std::printf("started lumivue pid %d\n", lumivue.Pid());
    std::fflush(stdout);
    status->setText(QString::fromStdString("lumivue runs for camera \"" + camera + "\" under window " +
                                           std::to_string(cell->Id())));

    // When the camera ends by itself, say so; a signal closes this window.
    bool reported = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (g_stop)
            app.quit();
        if (!reported && !lumivue.IsAlive()) {
            reported = true;
            std::printf("lumivue ended with code %u\n", static_cast<unsigned>(lumivue.ExitCode()));
            std::fflush(stdout);
            status->setText(QString("lumivue ended with code %1").arg(lumivue.ExitCode()));
        }
    });
    watch.start(100);
    QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QApplication::quit);
    app.exec();

    // The cell goes: the camera's window is handed back, then the cell's id ends, which the camera's
    // parent watch notices.
    cell->Release();
    cell.reset();
    top.reset();
    if (!reported) {
        if (lumivue.Wait(kCameraEndWaitMs) == WAIT_TIMEOUT) {
            std::fprintf(stderr, "camera-host: lumivue did not end within %u ms; terminated\n",
                         static_cast<unsigned>(kCameraEndWaitMs));
            lumivue.Terminate(0);
        }
        std::printf("lumivue ended with code %u\n", static_cast<unsigned>(lumivue.ExitCode()));
        std::fflush(stdout);
    }
    return 0;
}
