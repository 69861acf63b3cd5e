/*
 * Parses and verifies a signed installer manifest. DecodeHex turns hex text into bytes, and
 * TakeLine reads one expected "name=value" line at a time. Verify reads the four stated lines,
 * notes where they end, then reads the signature line. It checks every field and the ed25519
 * signature over those first bytes before filling the result.
 */
#include "updater/InstallManifest.h"

#include <nettle/eddsa.h>

#include <charconv>

namespace updivo {

// Example: "0aFf" gives the bytes 0x0a and 0xff; the output is replaced only on success.
bool DecodeHex(std::string_view text, std::string& bytes) {
    if (text.size() % 2 != 0)
        return false;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int high = nibble(text[i]);
        int low = nibble(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        out += static_cast<char>(high << 4 | low);
    }
    bytes = std::move(out);
    return true;
}

namespace {

// The value of the line "<name>=<value>\n" that starts at pos; pos moves past it.
bool TakeLine(std::string_view text, std::size_t& pos, std::string_view name, std::string_view& value) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos)
        return false;
    std::string_view line = text.substr(pos, end - pos);
    // The line must be longer than the name and have '=' right after it, so "productX=..." or a
    // bare "product" fails; the value may be empty.
    if (line.size() <= name.size() || line.substr(0, name.size()) != name || line[name.size()] != '=')
        return false;
    value = line.substr(name.size() + 1);
    pos = end + 1;
    return true;
}

} // namespace

bool InstallManifest::Verify(std::string_view text, std::string_view publicKey, InstallManifest& manifest) {
    if (publicKey.size() != kKeySize || text.size() > kMaxText)
        return false;
    std::size_t pos = 0;
    std::string_view product, version, size, digest, signature;
    if (!TakeLine(text, pos, "product", product) || !TakeLine(text, pos, "version", version) ||
        !TakeLine(text, pos, "size", size) || !TakeLine(text, pos, "sha256", digest))
        return false;
    // The signed bytes are everything up to and including the sha256 line's newline.
    const std::size_t signedLength = pos;
    // Nothing may follow the signature line.
    if (!TakeLine(text, pos, "signature", signature) || pos != text.size())
        return false;

    InstallManifest parsed;
    parsed.product = std::string(product);
    parsed.version = std::string(version);
    // At most 19 digits always fit in 64 bits, so from_chars cannot overflow here.
    if (size.empty() || size.size() > 19 || size.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    std::from_chars(size.data(), size.data() + size.size(), parsed.size);
    if (parsed.size > kMaxSize)
        return false;
    std::string bytes;
    if (digest.size() != 64 || !DecodeHex(digest, bytes))
        return false;
    std::copy(bytes.begin(), bytes.end(), parsed.sha256.begin());
    std::string signatureBytes;
    if (signature.size() != 2 * ED25519_SIGNATURE_SIZE || !DecodeHex(signature, signatureBytes))
        return false;
    // Nettle's verify returns zero for a bad signature; only the bytes before signedLength are
    // checked.
    if (!ed25519_sha512_verify(reinterpret_cast<const std::uint8_t*>(publicKey.data()), signedLength,
                               reinterpret_cast<const std::uint8_t*>(text.data()),
                               reinterpret_cast<const std::uint8_t*>(signatureBytes.data())))
        return false;
    manifest = std::move(parsed);
    return true;
}

} // namespace updivo
