#pragma once
// Version resources for ELF programs. Every executable of the suite carries one version record in
// an ELF note (owner "Corvanta", section ".note.corvanta.version"), written at build time from the
// project version: the fixed block laid out as VS_FIXEDFILEINFO, a translation table (language in
// the low word, code page in the high word) and one string table per translation. The readers
// follow GetFileVersionInfo and VerQueryValue.
//
// Record layout, little-endian: u32 format (1); the 52-byte fixed block; u32 table count n; n u32
// translations; then per table u32 string count and per string u16 name length, u16 value length,
// name bytes, value bytes.

#include "platform/WinTypes.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

inline constexpr DWORD kVersionSignature = 0xFEEF04BD;
inline constexpr std::size_t kFixedVersionBytes = 52;
inline constexpr DWORD kVersionNoteType = 1;
inline constexpr std::string_view kVersionNoteOwner = "Corvanta";

struct VersionString {
    std::string_view name;
    std::string_view value;
};

struct VersionTable {
    WORD language = 0x0409;
    WORD codePage = 1252;
    VersionString strings[16] = {}; // ends at the first empty name
};

struct VersionSpec {
    WORD fileVersion[4] = {}; // most significant word first: 1.2.3.4 is {1, 2, 3, 4}
    WORD productVersion[4] = {};
    DWORD fileFlagsMask = 0x3F;
    DWORD fileFlags = 0;
    DWORD fileOS = 0;
    DWORD fileType = 1; // an application
    DWORD fileSubtype = 0;
    VersionTable tables[4] = {};
    std::size_t tableCount = 1;
};

namespace Internal {

constexpr std::size_t Align4(std::size_t n) {
    return (n + 3) & ~std::size_t{3};
}

constexpr std::size_t VersionRecordSize(const VersionSpec& spec) {
    std::size_t size = 4 + kFixedVersionBytes + 4 + 4 * spec.tableCount;
    for (std::size_t t = 0; t < spec.tableCount; ++t) {
        size += 4;
        for (const VersionString& s : spec.tables[t].strings) {
            if (s.name.empty())
                break;
            size += 4 + s.name.size() + s.value.size();
        }
    }
    return size;
}

template <std::size_t N> struct ByteWriter {
    std::array<unsigned char, N>& out;
    std::size_t at = 0;
    constexpr void U16(unsigned v) {
        out[at++] = static_cast<unsigned char>(v & 0xFF);
        out[at++] = static_cast<unsigned char>((v >> 8) & 0xFF);
    }
    constexpr void U32(DWORD v) {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    constexpr void Text(std::string_view text) {
        for (char c : text)
            out[at++] = static_cast<unsigned char>(c);
    }
};

} // namespace Internal

// Size of the whole note (header, owner and record, each padded to 4 bytes).
constexpr std::size_t VersionNoteSize(const VersionSpec& spec) {
    return 12 + Internal::Align4(kVersionNoteOwner.size() + 1) +
           Internal::Align4(Internal::VersionRecordSize(spec));
}

template <std::size_t N> constexpr std::array<unsigned char, N> BuildVersionNote(const VersionSpec& spec) {
    std::array<unsigned char, N> out{};
    Internal::ByteWriter<N> w{out};
    w.U32(static_cast<DWORD>(kVersionNoteOwner.size() + 1));
    w.U32(static_cast<DWORD>(Internal::VersionRecordSize(spec)));
    w.U32(kVersionNoteType);
    w.Text(kVersionNoteOwner);
    w.at = 12 + Internal::Align4(kVersionNoteOwner.size() + 1);

    auto word = [](const WORD(&v)[4], int hi) { return (DWORD{v[hi]} << 16) | v[hi + 1]; };
    w.U32(1);
    w.U32(kVersionSignature);
    w.U32(0x00010000);
    w.U32(word(spec.fileVersion, 0));
    w.U32(word(spec.fileVersion, 2));
    w.U32(word(spec.productVersion, 0));
    w.U32(word(spec.productVersion, 2));
    w.U32(spec.fileFlagsMask);
    w.U32(spec.fileFlags);
    w.U32(spec.fileOS);
    w.U32(spec.fileType);
    w.U32(spec.fileSubtype);
    w.U32(0);
    w.U32(0);
    w.U32(static_cast<DWORD>(spec.tableCount));
    for (std::size_t t = 0; t < spec.tableCount; ++t)
        w.U32(spec.tables[t].language | (DWORD{spec.tables[t].codePage} << 16));
    for (std::size_t t = 0; t < spec.tableCount; ++t) {
        DWORD count = 0;
        while (count < 16 && !spec.tables[t].strings[count].name.empty())
            ++count;
        w.U32(count);
        for (DWORD i = 0; i < count; ++i) {
            const VersionString& s = spec.tables[t].strings[i];
            w.U16(static_cast<unsigned>(s.name.size()));
            w.U16(static_cast<unsigned>(s.value.size()));
            w.Text(s.name);
            w.Text(s.value);
        }
    }
    return out;
}

// The record of an executable file (GetFileVersionInfo): false when the file is not an ELF file of
// this machine or carries no record.
bool ReadVersionResource(const std::string& path, std::string& record);

// One value of a record (VerQueryValue): "\" gives the 52-byte fixed block,
// "\VarFileInfo\Translation" the translation table, "\StringFileInfo\040904E4\ProductName" one
// string (hexadecimal and names compare without regard to case). False when it is missing.
bool QueryVersionValue(const std::string& record, std::string_view subBlock, std::string& value);

// Path of the running program (/proc/self/exe).
std::string CurrentExecutablePath();

// The user's language as a Windows language id, from LC_ALL, LC_MESSAGES or LANG ("de_AT.UTF-8"
// gives 0x0C07); English (United States) for the C locale and for languages it does not know.
WORD UserDefaultLangID();

} // namespace platform

// Places a version record into the program being built; used by the source that the build
// generates for every executable, or by a program that brings its own record.
#define CORVANTA_VERSION_RECORD(...)                                                                         \
    namespace {                                                                                              \
    constexpr ::platform::VersionSpec kCorvantaVersionSpec = __VA_ARGS__;                                    \
    [[gnu::used, gnu::section(".note.corvanta.version")]] alignas(4) constexpr auto kCorvantaVersionNote =   \
        ::platform::BuildVersionNote<::platform::VersionNoteSize(kCorvantaVersionSpec)>(                     \
            kCorvantaVersionSpec);                                                                           \
    }
