// vocalix-service: the stand-in for the outside voice-call service, on the session bus.
//
//   vocalix-service [--port P] [--log PATH]
//       Serves until SIGTERM or SIGINT; prints "ready" once callers may come. The n-th call of a
//       caller gets the local port P + 2(n - 1) (P 40000 unless given). Calls are logged to PATH
//       (standard output without it).
//   vocalix-service ctl hresult METHOD N|default | delay METHOD MS|default | port P | state N|auto
//                   | bus leave|join
//       Prints the service's answer; exit status 0 for "ok", 1 for an error, 2 without a service.
#include "outside/voicecall/VocalixService.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kControlWaitMs = 5000;
int g_signalPipe[2] = {-1, -1};

void OnSignal(int) {
    const char c = 1;
    [[maybe_unused]] const ssize_t n = write(g_signalPipe[1], &c, 1);
}

int RunControl(const std::vector<std::string>& words) {
    if (words.empty()) {
        std::fprintf(stderr, "usage: vocalix-service ctl WHAT [VALUE...]\n");
        return 2;
    }
    std::string value;
    for (std::size_t i = 1; i < words.size(); ++i)
        value += (i > 1 ? " " : "") + words[i];
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusMessage call =
        QDBusMessage::createMethodCall(CVocalixService::kControlService, CVocalixService::kControlPath,
                                       CVocalixService::kControlInterface, "Set");
    call.setArguments({QString::fromStdString(words[0]), QString::fromStdString(value)});
    const QDBusMessage answer = bus.call(call, QDBus::Block, kControlWaitMs);
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty()) {
        std::fprintf(stderr, "error: no voice-call service answers\n");
        return 2;
    }
    const std::string text = answer.arguments().at(0).toString().toStdString();
    std::printf("%s\n", text.c_str());
    return text == "ok" ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args.front() == "ctl")
        return RunControl({args.begin() + 1, args.end()});

    int port = 40000;
    std::string logPath;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--port" && i + 1 < args.size()) {
            port = std::atoi(args[++i].c_str());
        } else if (args[i] == "--log" && i + 1 < args.size()) {
            logPath = args[++i];
        } else {
            std::fprintf(stderr, "usage: vocalix-service [--port P] [--log PATH] | ctl ...\n");
            return 2;
        }
    }
    if (port <= 0 || port > 65535) {
        std::fprintf(stderr, "vocalix-service: not a port\n");
        return 2;
    }
    std::FILE* log = logPath.empty() ? stdout : std::fopen(logPath.c_str(), "a");
    if (!log) {
        std::fprintf(stderr, "vocalix-service: cannot open %s\n", logPath.c_str());
        return 2;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "vocalix-service: no session bus\n");
        return 2;
    }
    CVocalixService service(bus, port, log);
    if (!service.Register()) {
        std::fprintf(stderr, "vocalix-service: the service name is taken\n");
        return 1;
    }
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return 2;
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    QSocketNotifier signalled(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalled, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    std::printf("ready\n");
    std::fflush(stdout);
    const int code = app.exec();
    if (log != stdout)
        std::fclose(log);
    return code;
}
