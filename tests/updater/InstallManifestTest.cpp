/*
 * Checks InstallManifest::Verify against a table of manifest texts made by a test signer. Only the
 * untouched text signed with the matching key verifies. An edited field, a different or empty key,
 * a missing or extra line, a lost final line feed, carriage returns and a short digest all fail.
 * It then parses the good manifest and checks that the size, the SHA-256 digest and the product
 * and version match come from the signed fields.
 */
#include "updater/InstallManifest.h"

#include "tests/updater/UpdaterTestSupport.h"

#include <gtest/gtest.h>

namespace updivo {
namespace {

using corvanta::test::ManifestSigner;

TEST(InstallManifestTest, OnlyASignedManifestOfTheLayoutVerifies) {
    ManifestSigner signer;
    ManifestSigner other;
    const std::string bytes = corvanta::test::RandomBytes(1000, 1);
    const std::string good = signer.ManifestOf("P", "2.0", bytes);
    // Replaces only the first occurrence, which every case's text contains. The signature line
    // stays as signed, so any edit here must make verification fail.
    auto replace = [&](std::string text, const std::string& from, const std::string& to) {
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    struct Case {
        const char* name;
        std::string text;
        std::string key;
        bool verifies;
    } cases[] = {
        {"signed", good, signer.PublicKey(), true},
        {"other key", other.ManifestOf("P", "2.0", bytes), signer.PublicKey(), false},
        {"no key", good, "", false},
        {"size changed", replace(good, "size=1000", "size=1001"), signer.PublicKey(), false},
        {"version changed", replace(good, "version=2.0", "version=2.1"), signer.PublicKey(), false},
        {"line missing", replace(good, "version=2.0\n", ""), signer.PublicKey(), false},
        {"text after it", good + "x=1\n", signer.PublicKey(), false},
        {"no final line feed", good.substr(0, good.size() - 1), signer.PublicKey(), false},
        {"carriage returns", replace(good, "\n", "\r\n"), signer.PublicKey(), false},
        {"short digest", signer.Manifest("P", "2.0", 1000, "abcd"), signer.PublicKey(), false},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh manifest, so fields parsed in one case cannot carry over to the
        // next.
        InstallManifest manifest;
        EXPECT_EQ(InstallManifest::Verify(c.text, c.key, manifest), c.verifies) << c.name;
    }

    InstallManifest manifest;
    ASSERT_TRUE(InstallManifest::Verify(good, signer.PublicKey(), manifest));
    EXPECT_EQ(manifest.size, 1000u);
    // sha256 holds the raw digest bytes, so it is hexed before it is compared with the digest of
    // the signed bytes.
    EXPECT_EQ(corvanta::test::Hex(std::string(manifest.sha256.begin(), manifest.sha256.end())),
              corvanta::test::Sha256Hex(bytes));
    EXPECT_TRUE(manifest.Matches("P", "2.0"));
    EXPECT_FALSE(manifest.Matches("P", "1.9"));
    EXPECT_FALSE(manifest.Matches("Q", "2.0"));
}

} // namespace
} // namespace updivo
