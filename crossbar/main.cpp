// inputra: routes the inputs of capture cards, or shows one capture device's crossbar for another
// program's window. See docs/crossbar.md.
#include "crossbar/CrossbarToolArgs.h"
#include "crossbar/Inputra.h"

#include <csignal>
#include <unistd.h>

int main(int argc, char** argv) {
    // A reader that went away shows as a failed write, not as the end of the tool.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        crossbar::WinMain(crossbar::JoinCommandLine(argc, argv), STDOUT_FILENO, STDERR_FILENO);
    } catch (...) {
        // The tool always ends with 0; whatever went wrong, nothing more is to be done.
    }
    return 0;
}
