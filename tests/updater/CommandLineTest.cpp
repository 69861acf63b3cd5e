/*
 * Checks how ParseCommandLine picks a role. A switch counts, with either prefix and in any case,
 * only as the line's last word. A bare word, a trailing space or a later argument leaves the Tray
 * role, and a path with a dash stays a path.
 */
#include "updater/CommandLine.h"

#include <gtest/gtest.h>

namespace updivo {
namespace {

TEST(CommandLineTest, ASwitchCountsOnlyAsTheLastThingOnTheLine) {
    struct Case {
        const char* line;
        Role role;
    } cases[] = {
        {"", Role::Tray},
        {"/RegServer", Role::RegServer},
        {"-regserver", Role::RegServer},
        {"-UNREGSERVER", Role::UnregServer},
        {"-Embedding", Role::Server},
        {"/automation", Role::Server},
        {"/RegServer -x", Role::Tray},
        {"-x /RegServer", Role::RegServer},
        {"RegServer", Role::Tray},
        {"-RegServer ", Role::Tray},
        {"/tmp/a-b -Embedding", Role::Server},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseCommandLine(c.line), c.role) << '"' << c.line << '"';
}

} // namespace
} // namespace updivo
