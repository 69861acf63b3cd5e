/*
 * Checks the parsing of the camera's command line: finding a key's value anywhere in the line, and
 * turning the ini argument into an instance name. Unsafe names come back empty.
 */
#include "camera/CommandLine.h"

#include <gtest/gtest.h>

TEST(CommandLine, KeysAreFoundAnywhereAndValuesEndAtABlank) {
    // A value runs from the end of the key up to the next blank or the end of the line. The first
    // occurrence wins, and a key with nothing after it gives an empty value.
    struct Case {
        const char* line;
        const char* key;
        bool found;
        const char* value;
    } cases[] = {
        {"ini=cam1.ini ph=1234", "ph=", true, "1234"},
        {"ph=-42 ini=cam1.ini", "ini=", true, "cam1.ini"},
        {"ph=1 ini=my cam.ini", "ini=", true, "my"},
        {"ini=a.ini ini=b.ini", "ini=", true, "a.ini"},
        {"ph= ini=x", "ph=", true, ""},
        {"ini=x ph=", "ph=", true, ""},
        {"ini=x", "ph=", false, ""},
        {"xph=5", "ph=", true, "5"}, // a plain substring search, as the panel's lines need no more
    };
    for (const auto& c : cases) {
        SetCommandLine(c.line);
        std::string value = "untouched";
        EXPECT_EQ(GetCommandLineValue(c.key, value), c.found) << c.line;
        if (c.found) {
            EXPECT_EQ(value, c.value) << c.line;
        }
    }
    EXPECT_EQ(DebugTrace("%d", 5), 1);
}

TEST(CommandLine, InstanceNamesStayInsideTheirOwnKeysAndFiles) {
    // Names keep the text before ".ini". Separators, "..", blanks and empty or very long names are
    // refused.
    struct Case {
        const char* ini;
        const char* name; // "" = refused
    } cases[] = {
        {"cam1.ini", "cam1"}, {"front.door.ini", "front.door"},
        {"cam1", "cam1"},     {"Cam-2_b.ini", "Cam-2_b"},
        {"../evil.ini", ""},  {"a\\b.ini", ""},
        {"a/b.ini", ""},      {".ini", ""},
        {"...ini", ""},       {"a..b.ini", ""},
        {"sp ace.ini", ""},   {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InstanceNameFromIni(c.ini), c.name) << c.ini;
    EXPECT_EQ(InstanceNameFromIni(std::string(300, 'a') + ".ini"), "");
}
