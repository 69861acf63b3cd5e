// bench-cell-peer: the panel's cell for the panel link benchmark, in a process of its own. It makes a
// window, prints "window <id>", and answers WM_COPYDATA until its standard input closes: a record
// (dwData 14) as a cell does (its tag checked, 1 for the codes a cell handles, 0 otherwise), any
// other data with 1 at once.
#include "platform/MessageWindow.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>
#include <unistd.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    platform::CMessageWindow window;
    const bool attached = window.Attach(&app, [](UINT message, WPARAM, LPARAM lParam) -> LRESULT {
        if (message != WM_COPYDATA)
            return 0;
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (data->dwData != 14)
            return 1;
        if (data->cbData < 1128)
            return 0;
        const char* bytes = static_cast<const char*>(data->lpData);
        if (strnlen(bytes + 4, 100) == 100 || std::strcmp(bytes + 4, "Skeyra-Lumivue-Gridvue") != 0)
            return 0;
        std::int32_t code = 0;
        std::memcpy(&code, bytes, sizeof code);
        switch (code) {
        case 0:
        case 3:
        case 9:
        case 17:
        case 18:
            return 1;
        case 15:
            return 100;
        default:
            return 0;
        }
    });
    if (!attached)
        return 1;
    std::printf("window %d\n", window.Id());
    std::fflush(stdout);
    std::thread input([&app] {
        char buffer[64];
        while (read(0, buffer, sizeof buffer) > 0) {
        }
        QMetaObject::invokeMethod(
            &app, [&app] { app.quit(); }, Qt::QueuedConnection);
    });
    app.exec();
    input.join();
    return 0;
}
