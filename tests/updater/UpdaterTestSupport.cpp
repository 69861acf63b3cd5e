/*
 * Makes ed25519-signed installer manifests with nettle, plus hex and SHA-256 helpers that tests
 * compare against. It also provides seeded pseudo-random payloads, JSON replies that script the
 * fixture web server, updater settings written to the platform registry, and a reader for the
 * installer stub's log. ManifestSigner builds a text of four fields, signs exactly those bytes and
 * appends the hex signature as its last line, so any change to the fields breaks verification.
 */
#include "tests/updater/UpdaterTestSupport.h"

#include "platform/PrivateFile.h"
#include "platform/Registry.h"

#include <gtest/gtest.h>
#include <nettle/eddsa.h>
#include <nettle/sha2.h>

#include <random>
#include <sstream>

namespace corvanta::test {

namespace {
// Views a string's bytes as unsigned bytes for nettle calls, without copying.
const std::uint8_t* U8(const std::string& s) {
    return reinterpret_cast<const std::uint8_t*>(s.data());
}
} // namespace

// The private key comes from the platform's random source and the public key is derived from it.
// Both are raw 32-byte strings, not hex.
ManifestSigner::ManifestSigner() : m_private(ED25519_KEY_SIZE, '\0'), m_public(ED25519_KEY_SIZE, '\0') {
    EXPECT_TRUE(platform::RandomBytes(m_private.data(), m_private.size()));
    ed25519_sha512_public_key(reinterpret_cast<std::uint8_t*>(m_public.data()), U8(m_private));
}

std::string ManifestSigner::PublicKeyHex() const {
    return Hex(m_public);
}

std::string ManifestSigner::Manifest(const std::string& product, const std::string& version,
                                     std::uint64_t size, const std::string& sha256Hex) const {
    // Field order and the "\n" after each field are fixed here. The signature covers this text
    // through the line feed after the digest, but not the signature line itself.
    std::string text = "product=" + product + "\nversion=" + version + "\nsize=" + std::to_string(size) +
                       "\nsha256=" + sha256Hex + "\n";
    std::string signature(ED25519_SIGNATURE_SIZE, '\0');
    ed25519_sha512_sign(U8(m_public), U8(m_private), text.size(), U8(text),
                        reinterpret_cast<std::uint8_t*>(signature.data()));
    // The signature line is appended after signing, so a manifest is the signed text followed by
    // "signature=<128 hex digits>\n".
    return text + "signature=" + Hex(signature) + "\n";
}

std::string ManifestSigner::ManifestOf(const std::string& product, const std::string& version,
                                       const std::string& bytes) const {
    return Manifest(product, version, bytes.size(), Sha256Hex(bytes));
}

std::string Hex(const std::string& bytes) {
    // Each byte becomes two lowercase digits, high nibble first; for example, byte 0xA5 gives
    // "a5".
    static const char* const kDigits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

std::string Sha256Hex(const std::string& bytes) {
    sha256_ctx hash;
    sha256_init(&hash);
    sha256_update(&hash, bytes.size(), U8(bytes));
    std::string digest(SHA256_DIGEST_SIZE, '\0');
    sha256_digest(&hash, digest.size(), reinterpret_cast<std::uint8_t*>(digest.data()));
    return Hex(digest);
}

std::string RandomBytes(std::size_t size, unsigned seed) {
    // The same seed always gives the same sequence. Each 32-bit output keeps only its low byte.
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

QJsonObject FileReply(const std::string& path, bool withLength, int cutAfter) {
    // A false "length" asks the fixture to leave out Content-Length. "cut" is set only for a
    // non-negative count.
    QJsonObject reply{{"file", QString::fromStdString(path)}, {"length", withLength}};
    if (cutAfter >= 0)
        reply["cut"] = cutAfter;
    return reply;
}

QJsonObject ManifestReply(const std::string& product, const std::string& version, const std::string& file,
                          const QJsonObject& extra) {
    QJsonObject fields{{"product", QString::fromStdString(product)},
                       {"version", QString::fromStdString(version)},
                       {"file", QString::fromStdString(file)}};
    // Keys in extra overwrite the same keys among product, version and file, or add new ones such
    // as "size".
    for (auto it = extra.begin(); it != extra.end(); ++it)
        fields[it.key()] = it.value();
    return QJsonObject{{"manifest", fields}};
}

void SetUpdivoSettings(const std::string& signingKeyHex, const std::string& caFile) {
    platform::CRegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Software\\Corvanta\\Updivo"), ERROR_SUCCESS);
    // An empty value is skipped, so it leaves any value already in the registry. Strings are
    // stored as REG_SZ with their NUL, counted in the size.
    for (const auto& [name, value] : {std::pair{"SigningKey", signingKeyHex}, std::pair{"CaFile", caFile}}) {
        if (value.empty())
            continue;
        std::string text = value + '\0';
        key.SetValue(name, REG_SZ, text.data(), text.size());
    }
}

std::vector<std::string> InstallerStarts() {
    std::vector<std::string> starts;
    // Only lines starting with "started" and a tab count. The 8-character prefix is dropped,
    // leaving the stub's recorded arguments.
    std::istringstream lines(ReadFile(DataRoot() + "/installer.log"));
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("started\t", 0) == 0)
            starts.push_back(line.substr(8));
    return starts;
}

} // namespace corvanta::test
