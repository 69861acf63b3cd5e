// The player's command line: options and their values as the parser keeps them.
#include "player/CommandLineOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(CommandLineOptionsTest, OptionsValuesAndDefaults) {
    struct Case {
        std::vector<const char*> argv; // after the program name
        int count;
        const char* name;
        std::size_t index;
        const char* expect; // "<none>" for the default
    };
    const Case cases[] = {
        {{"-hwnd", "-path", "/x"}, 2, "-hwnd", 0, "<none>"},         // an option right before another
        {{"-path", "/a", "/b"}, 1, "-path", 0, "/a"},                // two plain arguments...
        {{"-path", "/a", "/b"}, 1, "-path", 1, "/b"},                // ...both kept
        {{"-time", "-5"}, 1, "-time", 0, "-5"},                      // a minus and a digit is a value
        {{"-path", "/a", "-path", "/b", "/c"}, 1, "-path", 0, "/a"}, // a second one keeps the first's values
        {{"-path", "/a", "-path", "/b", "/c"}, 1, "-path", 1, "/c"}, // and takes later plain ones
        {{"stray", "-date", "2024/05/01"}, 1, "-date", 0, "2024/05/01"},
        {{"-path", ""}, 1, "-path", 0, "<none>"}, // an empty value is never stored
        {{"-instance", "A B"}, 1, "-instance", 0, "A B"},
        {{}, 0, "-hwnd", 0, "<none>"},
        {{"-Path", "/a"}, 1, "-path", 0, "<none>"}, // names are case-sensitive
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv{"replayo"};
        argv.insert(argv.end(), c.argv.begin(), c.argv.end());
        CCommandLineOptions options;
        EXPECT_EQ(options.Parse(static_cast<int>(argv.size()), argv.data()), c.count) << c.name;
        EXPECT_EQ(options.GetValue(c.name, c.index, "<none>"), c.expect) << c.name << " " << c.index;
    }
}
