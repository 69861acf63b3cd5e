// pty-modem: an AT modem on a pseudo-terminal, the stand-in for the pager line's modem. Prints
// "path <terminal>" and "ready", then "cmd <command>" for every command the line sends. Answers
// AT, AT+FCLASS=? (the classes given with --classes, "0,1,2,8" by default), ATH and ATD; what ATD
// answers is scripted on standard input, one line per call: "dial CONNECT", "dial BUSY",
// "dial NO CARRIER", "dial ERROR" or "dial silence" (no answer; also the answer when nothing is
// scripted). "--silent" answers nothing at all. Each line on standard input is answered "ok".
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

void Emit(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void Answer(int master, const std::string& text) {
    std::string out = "\r\n" + text + "\r\n";
    [[maybe_unused]] ssize_t ignored = write(master, out.data(), out.size());
}

} // namespace

int main(int argc, char** argv) {
    std::string classes = "0,1,2,8";
    bool silent = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--classes") == 0 && i + 1 < argc)
            classes = argv[++i];
        else if (std::strcmp(argv[i], "--silent") == 0)
            silent = true;
    }
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        return 1;
    const char* name = ptsname(master);
    if (!name)
        return 1;
    // Held open so that the terminal stays usable between the line's opens.
    int keep = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios settings{};
    if (keep >= 0 && tcgetattr(keep, &settings) == 0) {
        cfmakeraw(&settings);
        tcsetattr(keep, TCSANOW, &settings);
    }
    Emit(std::string("path ") + name);
    Emit("ready");
    std::deque<std::string> dials;
    std::string command, input;
    while (true) {
        pollfd p[2] = {{master, POLLIN, 0}, {0, POLLIN, 0}};
        if (poll(p, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return 1;
        }
        char buffer[256];
        if (p[1].revents & (POLLIN | POLLHUP)) {
            ssize_t n = read(0, buffer, sizeof buffer);
            if (n <= 0)
                return 0;
            input.append(buffer, static_cast<std::size_t>(n));
            std::string::size_type end;
            while ((end = input.find('\n')) != std::string::npos) {
                std::string line = input.substr(0, end);
                input.erase(0, end + 1);
                if (line.rfind("dial ", 0) == 0)
                    dials.push_back(line.substr(5));
                Emit("ok");
            }
        }
        if (p[0].revents & POLLIN) {
            ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0)
                continue;
            for (ssize_t i = 0; i < n; ++i) {
                char c = buffer[i];
                if (c != '\r' && c != '\n') {
                    command += c;
                    continue;
                }
                if (command.empty())
                    continue;
                Emit("cmd " + command);
                if (!silent) {
                    if (command == "AT" || command == "ATH") {
                        Answer(master, "OK");
                    } else if (command == "AT+FCLASS=?") {
                        Answer(master, classes);
                        Answer(master, "OK");
                    } else if (command.rfind("ATD", 0) == 0) {
                        std::string result = dials.empty() ? "silence" : dials.front();
                        if (!dials.empty())
                            dials.pop_front();
                        if (result != "silence")
                            Answer(master, result);
                    } else {
                        Answer(master, "ERROR");
                    }
                }
                command.clear();
            }
        }
    }
}
