/*
 * Seals and unseals secrets with nettle's ChaCha20-Poly1305. LoadKey provides the key of the
 * current data root: it caches the key in g_key under g_keyLock and reads or creates secret.key
 * only when the root path changed. Begin feeds key, nonce, a fixed domain string, the associated
 * data's length and the data itself into a context. Seal and unseal both go through it, so they
 * authenticate the same bytes. Key copies and cipher contexts are wiped after each use.
 */
#include "common/Secret.h"

#include "platform/DataRoot.h"
#include "platform/PrivateFile.h"

#include <nettle/base64.h>
#include <nettle/chacha-poly1305.h>
#include <nettle/memops.h>

#include <array>
#include <cstdint>
#include <mutex>

namespace {

constexpr std::string_view kPrefix = "sealed-v1:";
// Binds every sealed value to this scheme as well as to the caller's associated data.
constexpr std::string_view kDomain = "corvanta secret v1";
constexpr std::size_t kKeySize = CHACHA_POLY1305_KEY_SIZE;
constexpr std::size_t kNonceSize = CHACHA_POLY1305_NONCE_SIZE;
constexpr std::size_t kTagSize = CHACHA_POLY1305_DIGEST_SIZE;
// Far above any secret the suite keeps; a longer text is not one of ours.
constexpr std::size_t kMaxSealedText = 1 << 20;

using Key = std::array<std::uint8_t, kKeySize>;

// The writes go through a volatile pointer, so zeroing memory that is never read again is not
// dropped.
void Wipe(void* data, std::size_t size) {
    volatile auto* p = static_cast<volatile std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i)
        p[i] = 0;
}

// The key of the current data root, read once (or made once) per root.
std::mutex g_keyLock;
std::string g_keyPath;
Key g_key{};
bool g_haveKey = false;

// A cached key is returned only for the same path. For a new path the cache is cleared first, so a
// failure there never hands out the previous root's key.
bool LoadKey(Key& key) {
    std::lock_guard lock(g_keyLock);
    const std::string path = platform::DataRoot() + "/secret.key";
    if (g_haveKey && g_keyPath == path) {
        key = g_key;
        return true;
    }
    g_haveKey = false;
    Wipe(g_key.data(), g_key.size());
    // Two rounds: a creation that loses a race reads the key that won.
    for (int round = 0; round < 2; ++round) {
        std::string bytes;
        switch (platform::ReadPrivateFile(path, bytes, kKeySize)) {
        case platform::PrivateFileRead::Read:
            if (bytes.size() != kKeySize) {
                Wipe(bytes.data(), bytes.size());
                return false; // damaged: replacing it would lose every sealed value
            }
            std::copy(bytes.begin(), bytes.end(), g_key.begin());
            Wipe(bytes.data(), bytes.size());
            break;
        case platform::PrivateFileRead::Refused:
            return false;
        // A fresh random key is written only when no file exists. When creation fails, the loop
        // tries a second round. After two failed rounds LoadKey returns false.
        case platform::PrivateFileRead::Missing: {
            Key fresh{};
            if (!platform::RandomBytes(fresh.data(), fresh.size()))
                return false;
            const bool created = platform::CreatePrivateFile(
                path, std::string_view(reinterpret_cast<const char*>(fresh.data()), fresh.size()));
            if (created)
                g_key = fresh;
            Wipe(fresh.data(), fresh.size());
            if (!created)
                continue;
            break;
        }
        }
        // Reached after a successful read or a won creation; from here the cache belongs to this
        // path.
        g_keyPath = path;
        g_haveKey = true;
        key = g_key;
        return true;
    }
    return false;
}

// The authenticated prefix is the domain string, then the associated data's length as 8
// little-endian bytes, then its bytes. Associated "ab" adds 02 00 00 00 00 00 00 00, then 'a' and
// 'b'.
void Begin(chacha_poly1305_ctx& ctx, const Key& key, const std::uint8_t* nonce, std::string_view associated) {
    chacha_poly1305_set_key(&ctx, key.data());
    chacha_poly1305_set_nonce(&ctx, nonce);
    chacha_poly1305_update(&ctx, kDomain.size(), reinterpret_cast<const std::uint8_t*>(kDomain.data()));
    // The length first, so that domain and associated data cannot be split another way.
    std::uint8_t length[8];
    for (int i = 0; i < 8; ++i)
        length[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(associated.size()) >> (8 * i));
    chacha_poly1305_update(&ctx, sizeof length, length);
    chacha_poly1305_update(&ctx, associated.size(), reinterpret_cast<const std::uint8_t*>(associated.data()));
}

} // namespace

bool IsSealedSecret(std::string_view text) {
    // substr clamps, so a text shorter than the prefix simply compares unequal.
    return text.substr(0, kPrefix.size()) == kPrefix;
}

bool SealSecret(std::string_view plain, std::string& sealed, std::string_view associatedData) {
    sealed.clear();
    Key key{};
    // The blob holds the nonce, then the cipher text (as long as plain), then the tag. An empty
    // plain gives only nonce and tag.
    std::string blob(kNonceSize + plain.size() + kTagSize, '\0');
    auto* bytes = reinterpret_cast<std::uint8_t*>(blob.data());
    // Every value gets a fresh random nonce, because the one key serves every secret.
    if (!LoadKey(key) || !platform::RandomBytes(bytes, kNonceSize)) {
        Wipe(key.data(), key.size());
        return false;
    }
    chacha_poly1305_ctx ctx;
    Begin(ctx, key, bytes, associatedData);
    chacha_poly1305_encrypt(&ctx, plain.size(), bytes + kNonceSize,
                            reinterpret_cast<const std::uint8_t*>(plain.data()));
    chacha_poly1305_digest(&ctx, kTagSize, bytes + kNonceSize + plain.size());
    Wipe(&ctx, sizeof ctx);
    Wipe(key.data(), key.size());

    sealed.assign(kPrefix);
    const std::size_t at = sealed.size();
    // The raw encoder writes four characters for every started group of three bytes: a 33-byte
    // blob becomes 44 characters.
    sealed.resize(at + BASE64_ENCODE_RAW_LENGTH(blob.size()));
    base64_encode_raw(sealed.data() + at, blob.size(), bytes);
    return true;
}

bool UnsealSecret(std::string_view sealed, std::string& plain, std::string_view associatedData) {
    plain.clear();
    // The size is checked before decoding, so an oversized text costs no allocation.
    if (!IsSealedSecret(sealed) || sealed.size() > kMaxSealedText)
        return false;
    const std::string_view text = sealed.substr(kPrefix.size());
    // BASE64_DECODE_LENGTH is an upper bound; length starts at it and is cut to the bytes actually
    // decoded.
    std::string blob(BASE64_DECODE_LENGTH(text.size()), '\0');
    std::size_t length = blob.size();
    base64_decode_ctx decoder;
    base64_decode_init(&decoder);
    if (!base64_decode_update(&decoder, &length, reinterpret_cast<std::uint8_t*>(blob.data()), text.size(),
                              text.data()) ||
        !base64_decode_final(&decoder) || length < kNonceSize + kTagSize)
        return false;
    blob.resize(length);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(blob.data());
    const std::size_t cipherSize = length - kNonceSize - kTagSize;

    Key key{};
    if (!LoadKey(key))
        return false;
    std::string opened(cipherSize, '\0');
    std::uint8_t tag[kTagSize];
    chacha_poly1305_ctx ctx;
    Begin(ctx, key, bytes, associatedData);
    chacha_poly1305_decrypt(&ctx, cipherSize, reinterpret_cast<std::uint8_t*>(opened.data()),
                            bytes + kNonceSize);
    // The tag is recomputed and compared with memeql_sec, whose time does not depend on where the
    // bytes differ. plain is filled only after a match.
    chacha_poly1305_digest(&ctx, kTagSize, tag);
    Wipe(&ctx, sizeof ctx);
    Wipe(key.data(), key.size());
    if (!memeql_sec(tag, bytes + kNonceSize + cipherSize, kTagSize)) {
        Wipe(opened.data(), opened.size());
        return false;
    }
    plain = std::move(opened);
    return true;
}
