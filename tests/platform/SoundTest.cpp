/*
 * Tests the sound functions by building small RIFF/WAVE files in memory and playing them through
 * the ALSA device named in CORVANTA_SOUND_DEVICE. With a card that does not exist, every call must
 * fail. With ALSA's null sink, valid PCM files and the built-in sounds succeed, while malformed or
 * non-PCM files are refused.
 */
#include "platform/Sound.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

using corvanta::test::DataRoot;

namespace {

// Appends v little-endian, lowest byte first, so 44100 (0xAC44) becomes 44 AC 00 00.
void Put32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>(v >> (8 * i)));
}
void Put16(std::string& s, std::uint16_t v) {
    s.push_back(static_cast<char>(v));
    s.push_back(static_cast<char>(v >> 8));
}

// A RIFF/WAVE file of silence: format tag, channels, rate, bits, and the number of frames.
std::string Wave(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                 int frames) {
    std::string fmt, s;
    Put16(fmt, tag);
    Put16(fmt, channels);
    Put32(fmt, rate);
    // Byte rate is frames per second times bytes per frame: 22050 Hz mono 16-bit gives
    // 22050*1*16/8 = 44100.
    Put32(fmt, rate * channels * bits / 8);
    Put16(fmt, static_cast<std::uint16_t>(channels * bits / 8));
    Put16(fmt, bits);
    // Silence is the midpoint sample value: 0x80 for 8-bit samples, which are unsigned, and zero
    // for the signed wider ones.
    std::string data(static_cast<std::size_t>(frames) * channels * bits / 8, bits == 8 ? '\x80' : '\0');
    s = "RIFF";
    // The RIFF size counts everything after its own 8 bytes: 4 for WAVE, 8 plus 16 for the format
    // chunk, and 8 plus the data. For 100 mono 16-bit frames that is 4+8+16+8+200 = 236.
    Put32(s, static_cast<std::uint32_t>(4 + 8 + fmt.size() + 8 + data.size()));
    s += "WAVEfmt ";
    Put32(s, static_cast<std::uint32_t>(fmt.size()));
    s += fmt;
    s += "data";
    Put32(s, static_cast<std::uint32_t>(data.size()));
    s += data;
    return s;
}

std::string WriteFile(const std::string& name, const std::string& bytes) {
    std::string path = DataRoot() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

} // namespace

TEST(Sound, WithoutADeviceEveryCallFailsAtOnce) {
    setenv("CORVANTA_SOUND_DEVICE", "hw:97", 1); // a card that is not there
    std::string wave = WriteFile("ok.wav", Wave(1, 1, 22050, 16, 22050));
    EXPECT_FALSE(platform::PlaySoundFile(wave, false));
    EXPECT_FALSE(platform::PlaySoundFile(wave, true));
    EXPECT_FALSE(platform::PlaySoundResource(platform::kSoundShutter, false));
    EXPECT_FALSE(platform::PlaySoundResource(platform::kSoundAlarm, true));
    EXPECT_FALSE(platform::MessageBeep(0));
}

TEST(Sound, PlaysPcmWavesAndBuiltInSoundsAndRefusesTheRest) {
    setenv("CORVANTA_SOUND_DEVICE", "null", 1); // ALSA's sink that plays nothing
    struct Case {
        const char* name;
        std::string bytes;
        bool plays;
    };
    std::string odd = Wave(1, 1, 8000, 16, 100);
    // Offset 36 is just past the 12-byte RIFF header and the 24-byte format chunk, so the 3-byte
    // LIST chunk and its one pad byte land before the data chunk.
    odd.insert(36, std::string("LIST\x03\x00\x00\x00"
                               "abc\x00",
                               12)); // an odd-sized chunk, padded
    std::string extensible = Wave(0xFFFE, 2, 44100, 16, 100);
    // With 12 bits, channels*bits/8 truncates to 1, so the bits12 file claims 1-byte frames for
    // 12-bit samples.
    const Case cases[] = {
        {"mono16.wav", Wave(1, 1, 22050, 16, 2205), true},
        {"stereo8.wav", Wave(1, 2, 11025, 8, 1102), true},
        {"mono24.wav", Wave(1, 1, 48000, 24, 480), true},
        {"odd-chunk.wav", odd, true},
        {"adpcm.wav", Wave(2, 1, 22050, 4, 100), false},
        {"extensible-short-fmt.wav", extensible, false}, // a 16-byte format chunk cannot say PCM
        {"no-data.wav", Wave(1, 1, 22050, 16, 0), false},
        {"bits12.wav", Wave(1, 1, 22050, 12, 100), false},
        {"text.wav", "hello, not a sound", false},
        {"cut-header.wav", Wave(1, 1, 22050, 16, 100).substr(0, 30), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::PlaySoundFile(WriteFile(c.name, c.bytes), false), c.plays) << c.name;
    EXPECT_FALSE(platform::PlaySoundFile(DataRoot() + "/missing.wav", false));

    EXPECT_TRUE(platform::PlaySoundResource(platform::kSoundShutter, false));
    EXPECT_TRUE(platform::PlaySoundResource(platform::kSoundRemoteRequest, false)); // 8-bit
    EXPECT_TRUE(platform::PlaySoundResource(platform::kSoundAlarm, true));
    EXPECT_TRUE(
        platform::PlaySoundFile(WriteFile("next.wav", Wave(1, 1, 22050, 16, 22050)), true)); // replaces it
    platform::StopSound();
    // An id with no built-in sound fails even on the null sink.
    EXPECT_FALSE(platform::PlaySoundResource(12345, false));
    EXPECT_TRUE(platform::MessageBeep(0));
    platform::StopSound();
}
