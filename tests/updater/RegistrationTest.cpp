/*
 * Checks that registration writes a D-Bus activation file under XDG_DATA_HOME and a set of keys
 * under HKEY_CLASSES_ROOT in the platform registry. Registering again rewrites the whole class
 * key. Unregistering removes the file and every key it wrote but keeps the AppID and CLSID roots.
 * A second test checks how the service file's Exec line is quoted for the bus.
 */
#include "updater/Registration.h"

#include "platform/Registry.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace updivo {
namespace {

// Reads a key's unnamed value and cuts it at its first NUL, since string data is stored with its
// terminator. "<missing>" and "<no value>" tell a missing key from a missing value in failure
// output.
std::string Default(const std::string& path) {
    platform::CRegKey key;
    if (key.Open(HKEY_CLASSES_ROOT, path) != ERROR_SUCCESS)
        return "<missing>";
    DWORD type = 0;
    std::string data;
    if (key.QueryValue("", type, data) != ERROR_SUCCESS)
        return "<no value>";
    return data.substr(0, data.find('\0'));
}

bool KeyExists(const std::string& path) {
    platform::CRegKey key;
    return key.Open(HKEY_CLASSES_ROOT, path) == ERROR_SUCCESS;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

class RegistrationTest : public ::testing::Test {
protected:
    // The space in the folder name makes the data path one that the Exec line must quote.
    void SetUp() override { setenv("XDG_DATA_HOME", (corvanta::test::DataRoot() + "/xdg data").c_str(), 1); }
};

TEST_F(RegistrationTest, RegisterWritesTheActivationFileAndTheClassKeys) {
    const std::string exe = "/opt/corvanta/bin/updivo";
    ASSERT_EQ(RegisterServer(exe), 0);
    const std::string file =
        corvanta::test::DataRoot() + "/xdg data/dbus-1/services/com.corvanta.Updivo.service";
    EXPECT_EQ(ServiceFilePath(), file);
    std::string text = ReadText(file);
    EXPECT_NE(text.find("[D-BUS Service]\nName=com.corvanta.Updivo\nExec=/"), std::string::npos) << text;
    // The Exec line runs env so that the started program gets CORVANTA_HOME set to the data root,
    // followed by the program path and -Embedding.
    EXPECT_NE(text.find("env CORVANTA_HOME=" + corvanta::test::DataRoot() + " " + exe + " -Embedding\n"),
              std::string::npos)
        << text;

    const std::string cls = std::string("CLSID\\") + kClsid;
    EXPECT_EQ(Default(cls), "Updivo Class");
    EXPECT_EQ(Default(cls + "\\LocalServer32"), exe);
    EXPECT_EQ(Default(cls + "\\ProgID"), "Updivo.Updivo.1");
    EXPECT_EQ(Default(cls + "\\VersionIndependentProgID"), "Updivo.Updivo");
    EXPECT_EQ(Default(cls + "\\TypeLib"), kLibId);
    EXPECT_TRUE(KeyExists(cls + "\\Programmable"));
    EXPECT_EQ(Default(std::string("AppID\\") + kAppId), "Updivo");
    EXPECT_EQ(Default("Updivo.Updivo\\CurVer"), "Updivo.Updivo.1");
    EXPECT_EQ(Default("Updivo.Updivo.1\\CLSID"), kClsid);

    // The class key is written whole: what another version left there goes.
    platform::CRegKey stale;
    // This subkey is not one that RegisterServer writes. Its removal on re-registration shows the
    // class key is replaced whole.
    ASSERT_EQ(stale.Create(HKEY_CLASSES_ROOT, cls + "\\InprocServer32"), ERROR_SUCCESS);
    ASSERT_EQ(RegisterServer(exe), 0);
    EXPECT_FALSE(KeyExists(cls + "\\InprocServer32"));

    ASSERT_EQ(UnregisterServer(), 0);
    struct stat st {};
    EXPECT_NE(stat(file.c_str(), &st), 0);
    for (const std::string& key : {cls, std::string("AppID\\") + kAppId, std::string("AppID\\Updivo.EXE"),
                                   std::string("Updivo.Updivo"), std::string("Updivo.Updivo.1")})
        EXPECT_FALSE(KeyExists(key)) << key;
    // Only the entries for this class go; the shared AppID and CLSID roots stay.
    EXPECT_TRUE(KeyExists("AppID"));
    EXPECT_TRUE(KeyExists("CLSID"));
}

TEST_F(RegistrationTest, ExecLineQuotesWhatTheBusWouldSplit) {
    // A value the bus would split is put in single quotes. An embedded quote becomes '\'' (close,
    // escaped quote, reopen), so "it's" turns into 'it'\''s'.
    EXPECT_EQ(
        ServiceFileText("/usr/bin/env", "/home/a b/it's", "/x/updivo"),
        "[D-BUS Service]\nName=com.corvanta.Updivo\nExec=/usr/bin/env 'CORVANTA_HOME=/home/a b/it'\\''s' "
        "/x/updivo -Embedding\n");
}

} // namespace
} // namespace updivo
