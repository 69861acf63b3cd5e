// tiltrax-service: the stand-in for the outside head service.
//
//   tiltrax-service [--heads N] [--handles H,H,...] [--versions V,V,...] [--unnamed H,H,...]
//                   [--speed DEG_PER_S] [--pan-limits MIN,MAX] [--tilt-limits MIN,MAX] [--log PATH]
//       Runs the service until "ctl stop", SIGTERM or SIGINT. Prints "ready" once clients may come.
//       Versions go to the heads in order; the last one given serves the rest. The heads named by
//       --unnamed describe themselves without "extended_name".
//   tiltrax-service ctl COMMAND...
//       delay MS | silence on|off | error on|off | unplug H | replug H | idle | stop
//       Prints the service's answer; exit status 0 for "ok", 1 for an error, 2 without a service.
#include "outside/headservice/ServiceText.h"
#include "outside/headservice/TiltraxService.h"
#include "platform/MessagePipe.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::atomic<bool> g_signalled{false};

void OnSignal(int) {
    g_signalled = true;
}

int RunControl(const std::vector<std::string>& words) {
    std::string command;
    for (const auto& word : words)
        command += (command.empty() ? "" : " ") + word;
    if (command.empty()) {
        std::fprintf(stderr, "usage: tiltrax-service ctl COMMAND...\n");
        return 2;
    }
    platform::CMessagePipe pipe;
    if (pipe.Connect(headservice::kControlPipe, 2000) != ERROR_SUCCESS) {
        std::fprintf(stderr, "error: no head service runs\n");
        return 2;
    }
    std::string answer;
    if (pipe.Write(command, 2000) != ERROR_SUCCESS || pipe.Read(answer, 15000) != ERROR_SUCCESS) {
        std::fprintf(stderr, "error: no answer\n");
        return 2;
    }
    std::printf("%s\n", answer.c_str());
    return answer.rfind("ok", 0) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args.front() == "ctl")
        return RunControl({args.begin() + 1, args.end()});

    headservice::ServiceOptions options;
    std::string error;
    if (!headservice::ParseServiceOptions(args, options, error)) {
        std::fprintf(stderr, "tiltrax-service: %s\n", error.c_str());
        return 2;
    }
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    headservice::CTiltraxService service(options);
    if (!service.Start(error)) {
        std::fprintf(stderr, "tiltrax-service: %s\n", error.c_str());
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    while (!service.WaitForStop(100) && !g_signalled)
        ;
    service.Shutdown();
    return 0;
}
