// child-starter PROGRAM [ARGUMENTS...]: starts the program as a test starts its children and passes
// its output lines on, then waits until it is killed. Killed, it stands for a test that crashed
// while its children ran.
#include "tests/support/TestSupport.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: child-starter PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    corvanta::test::ChildProcess child;
    if (!child.Start(std::vector<std::string>(argv + 1, argv + argc)))
        return 1;
    while (auto line = child.ReadLine(std::chrono::hours(1))) {
        std::printf("%s\n", line->c_str());
        std::fflush(stdout);
    }
    for (;;)
        pause();
}
