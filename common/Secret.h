#pragma once
// Secrets (passwords of accounts, mail and FTP servers) are stored sealed, never in the clear: an
// authenticated encryption (ChaCha20-Poly1305) under the suite's own key, a random 256-bit key kept
// in an owner-only file of the data root ("secret.key", mode 0600, made on first use), with a
// random nonce for every value. Associated data (such as the setting's path) binds a sealed value to
// its place: unsealing needs the same associated data, so a sealed value moved to another setting
// does not unseal. The sealed form is text, "sealed-v1:" and the base64 of nonce, cipher text and
// tag, so it can sit wherever a text is stored.
//
// A value that does not unseal (another key, other associated data, changed or damaged text) is a
// failure, never garbage. A key file that exists but is not this user's private file, or is damaged,
// is refused and never replaced: sealing and unsealing then fail.

#include <string>
#include <string_view>

// Seals plain; false (and sealed empty) when the key or random bytes are not available.
bool SealSecret(std::string_view plain, std::string& sealed, std::string_view associatedData = {});

// Unseals a sealed form; false (and plain empty) when it does not unseal.
bool UnsealSecret(std::string_view sealed, std::string& plain, std::string_view associatedData = {});

// Whether the text has the sealed form's prefix (whether it unseals is another question).
bool IsSealedSecret(std::string_view text);
