#pragma once
// Small files that only their owner may read (key material), and random bytes from the kernel.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Fills data with random bytes from the kernel's generator; false when it cannot.
bool RandomBytes(void* data, std::size_t size);

enum class PrivateFileRead { Read, Missing, Refused };

// Reads a file of at most maxSize bytes that only its owner can reach: a regular file (not a link)
// of this user without any group or other permission bit. Anything else is Refused, whatever its
// contents.
PrivateFileRead ReadPrivateFile(const std::string& path, std::string& bytes, std::size_t maxSize);

// Creates path with the bytes, mode 0600, atomically: the file appears whole or not at all (written
// and synced under a temporary name, then linked in), and an existing file is never replaced.
// False when the file exists already (the caller reads the one that is there) or on failure.
bool CreatePrivateFile(const std::string& path, std::string_view bytes);

} // namespace platform
