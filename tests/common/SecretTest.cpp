/*
 * Tests SealSecret and UnsealSecret, which seal a string under a key file in the data root and
 * bind it to an associated text. OtherRoot swaps the data root for the length of a block, so a
 * second key can be made or a bad one planted, and restores the previous root when the block ends.
 * Every failed call is expected to leave its output empty.
 */
#include "common/Secret.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sys/stat.h>

namespace {

std::string KeyPath() {
    return corvanta::test::DataRoot() + "/secret.key";
}

// Points the data root somewhere else for one block (and so at another key).
class OtherRoot {
public:
    // The current root is saved before the variable changes, so the destructor puts back exactly
    // the previous value.
    explicit OtherRoot(const std::string& name) : m_saved(corvanta::test::DataRoot()) {
        m_path = m_saved + "/" + name;
        std::filesystem::create_directories(m_path);
        setenv("CORVANTA_HOME", m_path.c_str(), 1);
    }
    ~OtherRoot() { setenv("CORVANTA_HOME", m_saved.c_str(), 1); }
    const std::string& Path() const { return m_path; }

private:
    std::string m_saved;
    std::string m_path;
};

} // namespace

TEST(Secret, SealedValuesUnsealWithTheirAssociatedDataOnly) {
    struct Case {
        // Cases include an empty value, one with an embedded zero kept by the length-9
        // constructor, and a 5000-byte one.
        std::string plain, associated;
    } cases[] = {
        {"", ""},
        {"hunter2", ""},
        {"hunter2", "Alarms\\FtpAlarmPassword"},
        {std::string("with\0zero", 9), "Users\\admin"},
        {std::string(5000, 'p'), "Mail\\Password"},
    };
    std::set<std::string> seen;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.associated + " / " + std::to_string(c.plain.size()));
        std::string sealed, plain = "stale";
        ASSERT_TRUE(SealSecret(c.plain, sealed, c.associated));
        EXPECT_TRUE(IsSealedSecret(sealed));
        // Every seal differs from all the others, including the second seal of the same text at
        // the end of this test.
        EXPECT_TRUE(seen.insert(sealed).second); // a fresh nonce every time
        if (!c.plain.empty()) {
            EXPECT_EQ(sealed.find(c.plain), std::string::npos);
        }
        ASSERT_TRUE(UnsealSecret(sealed, plain, c.associated));
        EXPECT_EQ(plain, c.plain);
        plain = "stale";
        // Changing the associated text by one character makes unsealing fail and clears the
        // output.
        EXPECT_FALSE(UnsealSecret(sealed, plain, c.associated + "x"));
        EXPECT_EQ(plain, "");
    }
    std::string again;
    ASSERT_TRUE(SealSecret("hunter2", again, ""));
    EXPECT_TRUE(seen.insert(again).second);
}

TEST(Secret, WhatDoesNotUnsealIsAFailureNeverGarbage) {
    std::string sealed;
    ASSERT_TRUE(SealSecret("hunter2", sealed, "A"));
    std::string flipped = sealed;
    // Toggling between 'A' and 'B' always changes the character, whatever it was.
    flipped[15] = flipped[15] == 'A' ? 'B' : 'A';
    std::string sealedElsewhere;
    {
        OtherRoot other("elsewhere");
        // The block ends before the cases run, so the unseal calls below use the original key
        // again.
        ASSERT_TRUE(SealSecret("hunter2", sealedElsewhere, "A")); // under another key
    }
    const std::string cases[] = {
        "",
        "hunter2",
        "sealed-v1:",
        "sealed-v1:!!!!",
        "sealed-v1:AAAA", // too short to hold nonce and tag
        flipped,
        sealed.substr(0, sealed.size() - 4),
        sealedElsewhere,
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        std::string plain = "stale";
        EXPECT_FALSE(UnsealSecret(text, plain, "A"));
        EXPECT_EQ(plain, "");
    }
}

TEST(Secret, TheKeyIsAnOwnerOnlyFileThatIsNeverReplaced) {
    std::string sealed;
    ASSERT_TRUE(SealSecret("x", sealed));
    struct stat st {};
    // lstat does not follow links, so S_ISREG also rules out a symbolic link in place of the key
    // file.
    ASSERT_EQ(lstat(KeyPath().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The first seal creates the key: 32 bytes, readable and writable by the owner only.
    EXPECT_EQ(st.st_size, 32);

    // A key file others could read, or one of the wrong size, is refused and left as it is.
    struct Case {
        const char* what;
        std::string bytes;
        unsigned mode;
    } cases[] = {
        {"readable by the group", std::string(32, 'k'), 0640},
        {"damaged", std::string(31, 'k'), 0600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own directory named from the mode in decimal and the size, e.g. mode
        // 0640 with 32 bytes gives "refused-416-32".
        OtherRoot other(std::string("refused-") + std::to_string(c.mode) + "-" +
                        std::to_string(c.bytes.size()));
        const std::string path = other.Path() + "/secret.key";
        std::ofstream(path, std::ios::binary) << c.bytes;
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        std::string out = "stale";
        EXPECT_FALSE(SealSecret("x", out));
        EXPECT_EQ(out, "");
        std::string plain = "stale";
        // The value sealed under the default root does not unseal here either, since the key in
        // this root is refused.
        EXPECT_FALSE(UnsealSecret(sealed, plain));
        std::ifstream in(path, std::ios::binary);
        // The refused file is left byte for byte as it was planted.
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.bytes);
    }
}
