#pragma once
// BoardUserSlot: one user's place on the message board: who it is, whether the user polled since
// the last sweep, the operator's text waiting for the user's next read, the file that read last
// wrote, and the user's colour in the transcript.

#include <cstdint>
#include <string>

struct BoardColour {
    int red = 0;
    int green = 0;
    int blue = 0;
    bool operator==(const BoardColour&) const = default;
};

struct BoardUserSlot {
    static constexpr std::size_t kMaxText = 99; // name and e-mail, as their 100-byte fields hold
    static constexpr std::size_t kMaxAddress = 19;

    std::int32_t inUse = 0;
    std::int32_t stale = 1;
    std::string name;
    std::string email;
    std::string address;
    std::string filePath; // empty until the first write
    std::string pending;
    BoardColour colour;

    // The user joins: the texts (cut to their fields), no file, nothing pending, in use, stale,
    // colour 0.
    void Set(const std::string& userName, const std::string& userAddress, const std::string& userEmail);
    // The user leaves: texts and pending emptied, not in use, its file deleted (a failure to
    // delete is ignored); stale and colour stay.
    void Clear();
    // Writes pending to path (created or emptied) and empties it; the first write's path is kept.
    // false when the file could not be written: pending then stays for the next read.
    bool WriteFile(const std::string& path);
};
