#pragma once
// Helpers of the update checker's tests: a signer for installer manifests made in the test, the
// fixture's installer and manifest replies, the checker's settings, and the installer stub's log.

#include "tests/reporter/ReporterTestSupport.h"

#include <QJsonObject>

#include <cstdint>
#include <string>
#include <vector>

namespace corvanta::test {

// An ed25519 key pair made for one test.
class ManifestSigner {
public:
    ManifestSigner();
    const std::string& PublicKey() const { return m_public; } // raw 32 bytes
    std::string PublicKeyHex() const;
    // The signed manifest text for these fields.
    std::string Manifest(const std::string& product, const std::string& version, std::uint64_t size,
                         const std::string& sha256Hex) const;
    std::string ManifestOf(const std::string& product, const std::string& version,
                           const std::string& bytes) const;

private:
    std::string m_private;
    std::string m_public;
};

std::string Sha256Hex(const std::string& bytes);
std::string Hex(const std::string& bytes);
// Bytes that do not compress, the same for the same seed.
std::string RandomBytes(std::size_t size, unsigned seed);

// Fixture replies: a file (with or without Content-Length, or cut after n bytes), and the signed
// manifest of a file (fields in extra replace the file's own: "size", "sha256", "key": "other").
QJsonObject FileReply(const std::string& path, bool withLength = true, int cutAfter = -1);
QJsonObject ManifestReply(const std::string& product, const std::string& version, const std::string& file,
                          const QJsonObject& extra = {});
// Where the fixture's replies for an installer at that path go.
inline std::string ManifestPath(const std::string& path) {
    return path + ".manifest";
}

// HKLM "Software\Corvanta\Updivo": "SigningKey" (hex) and "CaFile"; empty texts are not written.
void SetUpdivoSettings(const std::string& signingKeyHex, const std::string& caFile);

// The installer stub's starts: one entry per start, its arguments after the word "started".
std::vector<std::string> InstallerStarts();

} // namespace corvanta::test
