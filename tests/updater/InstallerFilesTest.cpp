// Installer names, the installations folder, part files and the start of a verified installer.
#include "updater/InstallerFiles.h"
#include "updater/PartFile.h"

#include "platform/DataRoot.h"
#include "tests/updater/UpdaterTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace updivo {
namespace {

using namespace corvanta::test;

// Signs a manifest for "P" version "2.0" over these bytes with a throwaway key and returns what
// Verify parsed from it. Callers use only its size and digest, since the key is gone.
InstallManifest ManifestFor(const std::string& bytes) {
    ManifestSigner signer;
    InstallManifest manifest;
    EXPECT_TRUE(InstallManifest::Verify(signer.ManifestOf("P", "2.0", bytes), signer.PublicKey(), manifest));
    return manifest;
}

// The table shows that the name is "<product>_<version>_setup.exe". A leading dot and every byte
// outside the kept set become '_': slashes, backslashes, spaces, '$', parentheses and each UTF-8
// byte, so "é" gives two underscores. A 200-character product gives a name cut to 128 characters,
// with no version or suffix left.
TEST(InstallerFilesTest, NamesFromServerTextStayPlainAndInsideTheFolder) {
    struct Case {
        std::string product;
        std::string version;
        std::string name;
    } cases[] = {
        {"P", "2.0", "P_2.0_setup.exe"},
        {"../../x", "2.0", "_._.._x_2.0_setup.exe"},
        {".hidden", "1", "_hidden_1_setup.exe"},
        {"My Cam \xc3\xa9", "3.1-beta", "My_Cam____3.1-beta_setup.exe"},
        {"a/b\\c", "$(rm)", "a_b_c___rm__setup.exe"},
        {std::string(200, 'p'), "2.0", std::string(128, 'p')},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InstallerFileName(c.product, c.version), c.name) << c.product;

    // Asking for a path leaves the installations folder in place with owner-only 0700 permissions,
    // as the stat below checks.
    std::string path = InstallerPath("../../x", "2.0");
    std::string folder = platform::DataRoot() + "/Corvanta Installations";
    EXPECT_EQ(path, folder + "/_._.._x_2.0_setup.exe");
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(InstallerFilesTest, APartGetsItsFinalNameOnlyWhenItMatchesItsManifest) {
    const std::string bytes = RandomBytes(5000, 2);
    const InstallManifest manifest = ManifestFor(bytes);
    const std::string path = InstallerPath("P", "2.0");
    struct Case {
        const char* name;
        std::string written;
        bool fits;
        bool committed;
    } cases[] = {
        {"whole", bytes, true, true},
        {"cut", bytes.substr(0, 4000), true, false},
        {"tampered", std::string(bytes).replace(10, 1, "\x01"), true, false},
        {"too long", bytes + "x", false, false},
    };
    // Each case starts with no final file. The part is created with mode 0600 for the manifest's
    // 5000 bytes. Write refuses more bytes than that, and Commit renames the part only when its
    // bytes match the manifest's size and digest. The part file is gone whether or not it commits.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unlink(path.c_str());
        CPartFile part;
        ASSERT_TRUE(part.Create(path, manifest.size));
        struct stat st {};
        ASSERT_EQ(stat(CPartFile::PartPath(path).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(part.Write(c.written.data(), c.written.size()), c.fits);
        EXPECT_EQ(part.Commit(manifest), c.committed);
        EXPECT_FALSE(FileExists(CPartFile::PartPath(path)));
        EXPECT_EQ(FileExists(path), c.committed);
        if (c.committed) {
            EXPECT_EQ(ReadFile(path), bytes);
        }
    }
    // A new part never continues an old one.
    WriteFile(CPartFile::PartPath(path), "stale");
    // The stale part is written first, so Create must start from empty. Otherwise "stale" would
    // prefix the 5000 bytes and the commit would fail.
    CPartFile part;
    ASSERT_TRUE(part.Create(path, manifest.size));
    ASSERT_TRUE(part.Write(bytes.data(), bytes.size()));
    EXPECT_TRUE(part.Commit(manifest));
    EXPECT_EQ(ReadFile(path), bytes);
}

TEST(InstallerFilesTest, OnlyAVerifiedInstallerRunsWithItsPathAlone) {
    // The stub logs each of its starts to installer.log in the data root, which InstallerStarts
    // reads back.
    const std::string stub = ReadFile(HelperPath("installer-stub"));
    ASSERT_FALSE(stub.empty());
    const InstallManifest manifest = ManifestFor(stub);
    const std::string path = InstallerPath("P", "2.0");

    WriteFile(path, stub);
    EXPECT_EQ(VerifyInstallerFile(path, manifest), FileCheck::Verified);
    // After a verified run the installer file is owner-only and executable (0700), as checked
    // below.
    ASSERT_TRUE(RunInstaller(path, manifest));
    ASSERT_TRUE(WaitFor([] { return InstallerStarts().size() == 1; }));
    EXPECT_EQ(InstallerStarts()[0], "0");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Changed after it was verified: deleted, never started.
    std::string tampered = stub;
    // Flipping one bit keeps the size, so only the digest check can tell the file apart.
    tampered[tampered.size() / 2] ^= 1;
    unlink(path.c_str()); // a new file: the one that ran may still be busy
    WriteFile(path, tampered);
    EXPECT_EQ(VerifyInstallerFile(path, manifest), FileCheck::Mismatch);
    EXPECT_FALSE(RunInstaller(path, manifest));
    // RunInstaller deletes a file that fails verification, so the next check reports Missing
    // instead of Mismatch.
    EXPECT_FALSE(FileExists(path));
    EXPECT_EQ(VerifyInstallerFile(path, manifest), FileCheck::Missing);

    // A link is not an installer, even to the right bytes.
    const std::string elsewhere = DataRoot() + "/stub-copy";
    WriteFile(elsewhere, stub);
    // The link points to a file with the right bytes, yet it still counts as a mismatch and is not
    // run. The start count stays at the one start from the first run.
    ASSERT_EQ(symlink(elsewhere.c_str(), path.c_str()), 0);
    EXPECT_EQ(VerifyInstallerFile(path, manifest), FileCheck::Mismatch);
    EXPECT_FALSE(RunInstaller(path, manifest));
    EXPECT_EQ(InstallerStarts().size(), 1u);
}

} // namespace
} // namespace updivo
