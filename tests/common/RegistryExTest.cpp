/*
 * Tests CRegistryEx against HKEY_LOCAL_MACHINE: a process-wide instance name replaces each
 * "\Skeyra" part of a path, and typed reads refuse values of the wrong type or size. KeyExists
 * checks results through a plain CRegKey, so it sees each path as stored, without any replacement.
 */
#include "common/RegistryEx.h"

#include <gtest/gtest.h>

using platform::CRegKey;

namespace {
bool KeyExists(const std::string& path) {
    CRegKey key;
    return key.Open(HKEY_LOCAL_MACHINE, path) == ERROR_SUCCESS;
}
} // namespace

TEST(RegistryEx, SkeyraStandsForTheInstance) {
    // A null created path marks an instance name that Create must refuse: one holding a backslash,
    // or an empty one.
    struct Case {
        const char* instance;
        const char* path;
        bool ok;
        const char* created;
    } cases[] = {
        {"Cam2", "Software\\A\\Skeyra\\B", true, "Software\\A\\Cam2\\B"},
        {"Cam2", "Software\\Skeyra\\Skeyra", true, "Software\\Cam2\\Cam2"},
        {"Cam2", "Software\\Plain\\B", true, "Software\\Plain\\B"},
        {"Cam3", "Skeyra\\Top", true, "Skeyra\\Top"}, // no backslash before it
        {"..\\Cam1", "Software\\X\\Skeyra", false, nullptr},
        {"", "Software\\Y\\Skeyra", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The instance name is static state shared by every CRegistryEx, so it is set before each
        // object is made.
        CRegistryEx::SetInstanceName(c.instance);
        CRegistryEx reg;
        EXPECT_EQ(reg.Create(HKEY_LOCAL_MACHINE, c.path), c.ok ? TRUE : FALSE);
        if (c.ok) {
            EXPECT_EQ(reg.GetPath(), c.created);
            EXPECT_TRUE(KeyExists(c.created));
            CRegistryEx again;
            // Opening by the unreplaced path finds the created key, so Open applies the same
            // replacement.
            EXPECT_TRUE(again.Open(HKEY_LOCAL_MACHINE, c.path));
        }
    }
    // Refused creations leave nothing behind, not even the parent of the refused key.
    EXPECT_FALSE(KeyExists("Software\\X"));

    CRegistryEx::SetInstanceName("Cam2");
    CRegistryEx reg;
    // OpenExact takes the path as given; the relative Open calls that follow start from this key.
    ASSERT_TRUE(reg.OpenExact(HKEY_LOCAL_MACHINE, "Software\\A"));
    EXPECT_TRUE(reg.Open("Skeyra\\B") == FALSE); // "\Skeyra" needs its backslash
    EXPECT_TRUE(reg.Open("Cam2\\B"));
    EXPECT_EQ(reg.GetPath(), "Cam2\\B");
}

TEST(RegistryEx, TypedValuesAreCheckedOnRead) {
    CRegistryEx reg;
    ASSERT_TRUE(reg.Create(HKEY_LOCAL_MACHINE, "Software\\Typed"));
    ASSERT_TRUE(reg.SetString("Name", "hello"));
    ASSERT_TRUE(reg.SetDWord("Port", 9000));
    // A REG_DWORD holding only 2 bytes, written through the raw key so the typed setters are
    // bypassed.
    ASSERT_TRUE(reg.GetKey().SetValue("Short", REG_DWORD, "\x01\x02", 2) == ERROR_SUCCESS);

    std::string text = "unchanged";
    DWORD number = 77;
    EXPECT_TRUE(reg.GetString("Name", text));
    EXPECT_EQ(text, "hello");
    EXPECT_TRUE(reg.GetDWord("Port", number));
    EXPECT_EQ(number, 9000u);
    number = 77;
    text = "unchanged";
    // Wrong type, short data and a missing value each fail, and every failed read leaves its
    // output as it was.
    EXPECT_FALSE(reg.GetDWord("Name", number));
    EXPECT_FALSE(reg.GetDWord("Short", number));
    EXPECT_FALSE(reg.GetDWord("Missing", number));
    EXPECT_FALSE(reg.GetString("Port", text));
    EXPECT_EQ(number, 77u);
    EXPECT_EQ(text, "unchanged");

    EXPECT_TRUE(reg.ValueExists("Port"));
    EXPECT_TRUE(reg.DeleteValue("Port"));
    EXPECT_FALSE(reg.ValueExists("Port"));

    WindowPlacement saved;
    saved.showCmd = 3;
    saved.left = -10;
    saved.top = 20;
    saved.right = 630;
    saved.bottom = 500;
    ASSERT_TRUE(reg.SaveWindowPlacement("Placement", saved));
    WindowPlacement loaded;
    ASSERT_TRUE(reg.LoadWindowPlacement("Placement", loaded));
    EXPECT_EQ(loaded.showCmd, 3u);
    EXPECT_EQ(loaded.left, -10);
    EXPECT_EQ(loaded.bottom, 500);
    // A string value does not load as a placement.
    EXPECT_FALSE(reg.LoadWindowPlacement("Name", loaded));

    ASSERT_TRUE(reg.Create(HKEY_LOCAL_MACHINE, "Software\\Typed\\Child"));
    reg.Close();
    // DeleteKey does not remove a key that still has subkeys; Close first releases the handle on
    // Child.
    EXPECT_FALSE(CRegistryEx::DeleteKey(HKEY_LOCAL_MACHINE, "Software\\Typed"));
    EXPECT_TRUE(CRegistryEx::DeleteKey(HKEY_LOCAL_MACHINE, "Software\\Typed\\Child"));
    EXPECT_FALSE(KeyExists("Software\\Typed\\Child"));
}
