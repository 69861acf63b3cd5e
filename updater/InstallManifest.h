#pragma once
// InstallManifest: what the maker states about one installer, served beside it as "<URL>.manifest":
//
//     product=<product name>\n
//     version=<version>\n
//     size=<bytes, decimal>\n
//     sha256=<64 hex digits>\n
//     signature=<128 hex digits>\n
//
// The signature is the maker's ed25519 signature of the four lines before it, bytes as they stand.
// An installer is trusted only when its manifest verifies under the configured public key, names
// the product and version the update service announced, and the file has that size and digest.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace updivo {

struct InstallManifest {
    static constexpr std::size_t kMaxText = 65536;
    static constexpr std::size_t kKeySize = 32;
    // Larger installers are refused: the size bounds the download.
    static constexpr std::uint64_t kMaxSize = 4ull << 30;

    std::string product;
    std::string version;
    std::uint64_t size = 0;
    std::array<unsigned char, 32> sha256{};

    // Parses and checks the manifest text: the layout above exactly, and the signature under the
    // raw 32-byte public key. False (manifest untouched) for anything else, an empty key included.
    static bool Verify(std::string_view text, std::string_view publicKey, InstallManifest& manifest);
    // Whether it is the manifest of that announcement.
    bool Matches(std::string_view productName, std::string_view updateVersion) const {
        return product == productName && version == updateVersion;
    }
};

// Hex digits (either case) to bytes; false for odd lengths or other characters.
bool DecodeHex(std::string_view text, std::string& bytes);

} // namespace updivo
