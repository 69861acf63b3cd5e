// Test helper: appends N numbered lines to the program log of this month.
//   logprobe TAG N
#include "common/SkeyraLog.h"

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    int n = std::atoi(argv[2]);
    for (int i = 0; i < n; ++i) {
        CSkeyraLog log;
        log.WriteLine(std::string(argv[1]) + " line " + std::to_string(i) + " " + std::string(100, 'x'));
    }
    return 0;
}
