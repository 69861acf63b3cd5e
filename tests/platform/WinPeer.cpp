// Test helper: a second process with a window.
//   winpeer            makes a window, prints "window <id>" and "pid <pid>", answers the messages of
//                      WinPeer.h (WM_COPYDATA: prints "copydata <dwData> <cbData> <sum of bytes>
//                      <sender pid> <wParam>" and returns 100), and runs these commands from stdin:
//                        register NAME            prints "msg <id>"
//                        send HWND MSG WPARAM LPARAM   prints "result <r>"
//                        lock NAME                prints "lock 1" or "lock 0" (single-instance lock)
//                        native ID                records ID as its window's native id, prints "native 1"
//                        quit
//   winpeer fds FILE   writes "fd <n>" for each descriptor it was started with, then "cwd <folder>"
//                      and "arg <a>" for each argument, into FILE, and exits
//   winpeer exit N     exits with N;  winpeer sleep MS   sleeps, then exits 0
#include "tests/platform/WinPeer.h"
#include "platform/InstanceLock.h"
#include "platform/MessageWindow.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

using namespace winpeer;

namespace {

int ListDescriptors(int argc, char** argv) {
    std::string out;
    DIR* d = opendir("/proc/self/fd");
    if (!d)
        return 1;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        int fd = std::atoi(e->d_name);
        if (fd != dirfd(d))
            out += "fd " + std::to_string(fd) + "\n";
    }
    closedir(d);
    char cwd[4096];
    out += std::string("cwd ") + (getcwd(cwd, sizeof cwd) ? cwd : "?") + "\n";
    for (int i = 0; i < argc; ++i)
        out += std::string("arg ") + argv[i] + "\n";
    FILE* f = argc > 2 ? std::fopen(argv[2], "w") : nullptr;
    if (!f)
        return 1;
    std::fputs(out.c_str(), f);
    std::fclose(f);
    return 0;
}

void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "fds")
        return ListDescriptors(argc, argv);
    if (mode == "exit" && argc > 2)
        return std::atoi(argv[2]);
    if (mode == "sleep" && argc > 2) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[2])));
        return 0;
    }

    QCoreApplication app(argc, argv);
    long inOrder = 0;
    bool gap = false;
    platform::CMessageWindow window;
    bool ok = window.Attach(&app, [&](UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        switch (msg) {
        case WM_COPYDATA: {
            auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(l);
            unsigned long sum = 0;
            for (DWORD i = 0; i < copy->cbData; ++i)
                sum += static_cast<const unsigned char*>(copy->lpData)[i];
            Say("copydata " + std::to_string(copy->dwData) + " " + std::to_string(copy->cbData) + " " +
                std::to_string(sum) + " " + std::to_string(platform::MessageSenderPid()) + " " +
                std::to_string(w));
            return kCopyDataResult;
        }
        case kEcho:
            return static_cast<LRESULT>(w + 1);
        case kStuck:
            std::this_thread::sleep_for(std::chrono::milliseconds(w));
            Say("late done");
            return 77;
        case kSendBack: {
            LRESULT r = platform::SendMessage(static_cast<HWND>(l), kPing, 0, 0);
            Say("sent back " + std::to_string(r));
            return r + 1;
        }
        case kPing:
            return 42;
        case kSequence:
            if (static_cast<long>(w) == inOrder && !gap)
                ++inOrder;
            else
                gap = true;
            return 0;
        case kCount:
            return gap ? -1 : inOrder;
        default:
            return 0;
        }
    });
    if (!ok)
        return 3;
    Say("window " + std::to_string(window.Id()));
    Say("pid " + std::to_string(getpid()));

    platform::CInstanceLock lock;
    // One command line.
    auto run = [&](const std::string& line) {
        std::istringstream in(line);
        std::string cmd;
        in >> cmd;
        if (cmd == "register") {
            std::string name;
            std::getline(in >> std::ws, name);
            Say("msg " + std::to_string(platform::RegisterWindowMessage(name)));
        } else if (cmd == "send") {
            long long h = 0, m = 0, w = 0, l = 0;
            in >> h >> m >> w >> l;
            LRESULT r = platform::SendMessage(static_cast<HWND>(h), static_cast<UINT>(m),
                                              static_cast<WPARAM>(w), static_cast<LPARAM>(l));
            Say("result " + std::to_string(r));
        } else if (cmd == "native") {
            unsigned long id = 0;
            in >> id;
            const BOOL set = platform::SetWindowNativeId(window.Id(), static_cast<std::uint32_t>(id));
            Say(std::string("native ") + (set ? "1" : "0"));
        } else if (cmd == "lock") {
            std::string name;
            in >> name;
            Say(std::string("lock ") + (lock.Acquire(name) ? "1" : "0"));
        } else if (cmd == "quit") {
            QCoreApplication::quit();
        }
    };
    // The commands are read on this thread, between messages: a reader thread of its own would block
    // in a read that nothing ends and outlive main, still using the application as it went.
    std::string pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char block[4096];
        const ssize_t n = read(STDIN_FILENO, block, sizeof block);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            return;
        if (n > 0)
            pending.append(block, static_cast<std::size_t>(n));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            run(line);
        }
        if (n <= 0) { // the end of the input: its last line, then the end of the program
            input.setEnabled(false);
            if (!pending.empty())
                run(pending);
            QCoreApplication::quit();
        }
    });
    return app.exec();
}
