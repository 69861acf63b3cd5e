// camera-host: a window standing in for the panel's camera cell. It starts one lumivue under its
// own window ("ph=<window id> ini=<camera>.ini -h"), answers the records the camera sends as a cell
// does, shows the camera's video display window inside itself (on X11), and prints every record.
// When this window closes (or the host gets SIGTERM or SIGINT), the window goes; the camera then
// ends by itself when it watches its parent, and the host waits for it (bounded) before it ends.
//   camera-host [--answer-zero] [CAMERA]     CAMERA defaults to "cam1"
//   --answer-zero   answer 0 to every record, as a cell that does not know the camera
// Output lines (standard output):
//   host window <id> native <X window id or 0>
//   started lumivue pid <pid>
//   record code <code> text "<text, bytes below 0x20 as \xHH>" pid <sending process>
//   embedded <X window id>  |  not embedded: <why>
//   lumivue ended with code <code>
#include "platform/EmbeddedWindow.h"
#include "platform/MessageWindow.h"
#include "platform/Messages.h"
#include "platform/Process.h"
#include "platform/VersionResource.h"

#include <QApplication>
#include <QLabel>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

std::atomic<bool> g_stop{false};

void OnSignal(int) {
    g_stop = true;
}

// The record as the camera sends it: int32 code, 100 bytes of tag, 1024 bytes of text.
constexpr std::size_t kRecordBytes = 1128;
constexpr std::size_t kTagOffset = 4;
constexpr std::size_t kTextOffset = 104;
constexpr const char* kTag = "Skeyra-Lumivue-Gridvue";
// How long the host waits for the camera to end after its window went.
constexpr DWORD kCameraEndWaitMs = 20000;

std::string Printable(const char* text, std::size_t size) {
    std::string out;
    for (std::size_t i = 0; i < size && text[i]; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == '"' || c == '\\') {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// The cell: a black area that the camera's display window fills.
class CCell : public QWidget {
public:
    explicit CCell(QWidget* parent) : QWidget(parent) {
        setMinimumSize(352, 288);
        setAutoFillBackground(true);
        QPalette black = palette();
        black.setColor(QPalette::Window, Qt::black);
        setPalette(black);
    }
    platform::CEmbeddedWindow embedded;

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (embedded.IsEmbedded())
            embedded.Fit(rect());
    }
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    bool answerZero = false;
    std::string camera = "cam1";
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--answer-zero")
            answerZero = true;
        else
            camera = arg;
    }
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);

    auto top = std::make_unique<QWidget>();
    top->setWindowTitle(QString::fromStdString("Corvanta camera host: " + camera));
    auto* layout = new QVBoxLayout(top.get());
    auto* status = new QLabel(top.get());
    auto* cell = new CCell(top.get());
    layout->addWidget(status);
    layout->addWidget(cell, 1);
    top->resize(372, 340);

    auto window = std::make_unique<platform::CMessageWindow>();
    window->Attach(top.get(), [&](UINT message, WPARAM, LPARAM lParam) -> LRESULT {
        if (message != WM_COPYDATA)
            return 0;
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (!data || data->cbData < kTextOffset || !data->lpData)
            return 0;
        const char* bytes = static_cast<const char*>(data->lpData);
        std::int32_t code = 0;
        std::memcpy(&code, bytes, sizeof code);
        const std::size_t textSize = std::min<std::size_t>(data->cbData, kRecordBytes) - kTextOffset;
        const std::int32_t sender = platform::MessageSenderPid();
        std::printf("record code %d text \"%s\" pid %d\n", code,
                    Printable(bytes + kTextOffset, textSize).c_str(), sender);
        std::fflush(stdout);
        if (answerZero || strnlen(bytes + kTagOffset, 100) == 100 ||
            std::strcmp(bytes + kTagOffset, kTag) != 0)
            return 0;
        switch (code) {
        case 0: {
            // The camera's display window, by its id; it must belong to the process that sent it.
            HWND video =
                std::atoi(std::string(bytes + kTextOffset, strnlen(bytes + kTextOffset, textSize)).c_str());
            if (platform::GetWindowProcessId(video) != sender)
                return 0;
            std::uint32_t native = platform::GetWindowNativeId(video);
            if (!native) {
                std::printf("not embedded: the window has no native id\n");
            } else if (cell->embedded.Embed(cell, native, cell->rect())) {
                std::printf("embedded %u\n", native);
            } else {
                std::printf("not embedded: %s\n", cell->embedded.ErrorText().c_str());
            }
            std::fflush(stdout);
            return 1;
        }
        case 3:
        case 9:
        case 17:
        case 18:
            return 1;
        default:
            return 0;
        }
    });
    top->show();
    std::printf("host window %d native %u\n", window->Id(), platform::NativeWindowId(top.get()));
    std::fflush(stdout);

    platform::CProcess lumivue;
    // lumivue lies beside this program.
    std::string self = platform::CurrentExecutablePath();
    std::string folder = self.substr(0, self.find_last_of('/'));
    if (!lumivue.Start(
            {folder + "/lumivue", "ph=" + std::to_string(window->Id()), "ini=" + camera + ".ini", "-h"},
            folder)) {
        std::fprintf(stderr, "camera-host: cannot start lumivue: %s\n", lumivue.ErrorText().c_str());
        return 1;
    }
    std::printf("started lumivue pid %d\n", lumivue.Pid());
    std::fflush(stdout);
    status->setText(QString::fromStdString("lumivue runs for camera \"" + camera + "\" under window " +
                                           std::to_string(window->Id())));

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

    // The cell goes: the camera's window is handed back, then this window's id ends, which the
    // camera's parent watch notices.
    cell->embedded.Release();
    window.reset();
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
