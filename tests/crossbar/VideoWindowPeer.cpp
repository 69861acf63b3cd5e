// Test helper: another program's video window. Shows a 200x150 window that is a window of the data
// root, records its X11 window as the window's native id, prints "window <id> native <X window>"
// and runs until its standard input ends.
#include "platform/EmbeddedWindow.h"
#include "platform/MessageWindow.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget video;
    video.setStyleSheet("background: #206040");
    video.resize(200, 150);
    video.show();
    platform::CMessageWindow window;
    if (!window.Attach(&video, [](UINT, WPARAM, LPARAM) -> LRESULT { return 0; }))
        return 1;
    const std::uint32_t native = platform::NativeWindowId(&video);
    if (!platform::SetWindowNativeId(window.Id(), native))
        return 1;
    std::printf("window %d native %u\n", window.Id(), native);
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buf[256];
        if (read(STDIN_FILENO, buf, sizeof buf) <= 0)
            QApplication::quit();
    });
    return app.exec();
}
