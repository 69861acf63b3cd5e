#pragma once
// Runs of the crossbar tool as a program of its own, with its standard output and error kept apart.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace crossbar::test {

struct InputraRun {
    int status = -1; // exit status, 128 + signal, or -1 when it did not end within the bound
    std::string out;
    std::string err;
};

// Runs inputra with these arguments in this test's environment, changed by env (a value of
// std::nullopt removes the variable). With closedOutput its standard output is a pipe nobody reads.
// Waits at most 60 s for it to end, then kills it.
InputraRun RunInputra(const std::vector<std::string>& args,
                      const std::map<std::string, std::optional<std::string>>& env = {},
                      bool closedOutput = false);

// The block the tool prints for one device.
std::string Block(const std::string& name, const std::string& path);

} // namespace crossbar::test
