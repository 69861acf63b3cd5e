// Test helper: a second process with a plain native window for embedding. Shows a 200x150 window,
// prints "native <X window id>" and then, for each line read from stdin, "alive <w>x<h>" (its
// current size); ends at the end of stdin.
#include "platform/EmbeddedWindow.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>

#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setStyleSheet("background: #2060c0");
    window.resize(200, 150);
    window.show();
    std::printf("native %u\n", platform::NativeWindowId(&window));
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buf[256];
        ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            QApplication::quit();
            return;
        }
        for (ssize_t i = 0; i < n; ++i)
            if (buf[i] == '\n')
                std::printf("alive %dx%d\n", window.width(), window.height());
        std::fflush(stdout);
    });
    return app.exec();
}
