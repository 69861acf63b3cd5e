/*
 * Reads a version record stored as an ELF note in an executable and answers Windows-style
 * sub-block queries from it. ReadVersionResource lists the note sections through FileReader and
 * ListNoteSections, then scans each one with FindNote for the note with the expected type and
 * owner; that note's descriptor bytes are the record. QueryVersionValue parses the record into
 * views with ParseRecord and returns the fixed block, the translation list or one named string.
 * UserDefaultLangID builds a LANGID from the locale variables.
 */
#include "platform/VersionResource.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// Note sections larger than this are skipped, since each one is read whole into memory.
constexpr std::size_t kMaxNoteSectionBytes = 16u * 1024u * 1024u;

class FileReader {
public:
    explicit FileReader(const std::string& path) : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~FileReader() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;
    bool IsOpen() const { return m_fd >= 0; }
    // Calls pread until all size bytes have arrived, because it may return fewer. End of file or
    // an error before that fails the whole read.
    bool Read(std::uint64_t offset, void* out, std::size_t size) const {
        auto* p = static_cast<char*>(out);
        while (size > 0) {
            ssize_t n = ::pread(m_fd, p, size, static_cast<off_t>(offset));
            if (n <= 0)
                return false;
            p += n;
            offset += static_cast<std::uint64_t>(n);
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

private:
    int m_fd = -1;
};

struct NoteSection {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    // Alignment of the notes inside the section: 8 when the section header says 8, otherwise 4.
    std::uint64_t align = 4;
};

template <class Ehdr, class Shdr>
bool ListNoteSections(const FileReader& file, std::vector<NoteSection>& out) {
    Ehdr eh;
    // A header with no section table, or whose entry size differs from Shdr, fails. Entry i lies
    // at e_shoff + i * sizeof(Shdr).
    if (!file.Read(0, &eh, sizeof eh) || eh.e_shoff == 0 || eh.e_shentsize != sizeof(Shdr))
        return false;
    for (unsigned i = 0; i < eh.e_shnum; ++i) {
        Shdr sh;
        if (!file.Read(eh.e_shoff + std::uint64_t{i} * sizeof(Shdr), &sh, sizeof sh))
            return false;
        // Empty and oversized note sections are left out of the list; they do not fail it.
        if (sh.sh_type == SHT_NOTE && sh.sh_size > 0 && sh.sh_size <= kMaxNoteSectionBytes)
            out.push_back({sh.sh_offset, sh.sh_size, sh.sh_addralign == 8 ? 8u : 4u});
    }
    return true;
}

std::uint32_t LoadU32(const unsigned char* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

// Finds our note among the notes of one section.
bool FindNote(const std::vector<unsigned char>& bytes, std::uint64_t align, std::string& record) {
    // Rounds up to a power-of-two align: with align 4, 6 becomes 8 and 8 stays 8.
    auto up = [align](std::uint64_t n) { return (n + align - 1) & ~(align - 1); };
    std::uint64_t at = 0;
    // Each note is a 12-byte header (name size, descriptor size, type) followed by the name and
    // the descriptor, each padded to align. A name size of 6 at offset 0 with align 4 puts the
    // descriptor at 12 + 8 = 20.
    while (at + 12 <= bytes.size()) {
        std::uint64_t nameSize = LoadU32(&bytes[at]);
        std::uint64_t descSize = LoadU32(&bytes[at + 4]);
        std::uint32_t type = LoadU32(&bytes[at + 8]);
        std::uint64_t name = at + 12;
        std::uint64_t desc = name + up(nameSize);
        // A note that runs past the section ends the search as not found.
        if (nameSize > bytes.size() || descSize > bytes.size() || desc + descSize > bytes.size())
            return false;
        // The name must be the owner text plus a terminating zero, so it is exactly
        // kVersionNoteOwner.size() + 1 bytes.
        if (type == kVersionNoteType && nameSize == kVersionNoteOwner.size() + 1 &&
            std::memcmp(&bytes[name], kVersionNoteOwner.data(), kVersionNoteOwner.size()) == 0 &&
            bytes[name + kVersionNoteOwner.size()] == 0) {
            record.assign(reinterpret_cast<const char*>(&bytes[desc]), descSize);
            return true;
        }
        at = desc + up(descSize);
    }
    return false;
}

struct ParsedTable {
    DWORD translation = 0;
    // These are views into the record string, so they stay valid only while that string lives
    // unchanged.
    std::vector<std::pair<std::string_view, std::string_view>> strings;
};

struct ParsedRecord {
    std::string_view fixed;
    std::string_view translations;
    std::vector<ParsedTable> tables;
};

// Reads a record, checking every length against what is there.
bool ParseRecord(const std::string& record, ParsedRecord& out) {
    std::string_view rest(record);
    auto take = [&rest](std::size_t n, std::string_view& part) {
        if (rest.size() < n)
            return false;
        part = rest.substr(0, n);
        rest.remove_prefix(n);
        return true;
    };
    auto u32 = [&](DWORD& v) {
        std::string_view p;
        if (!take(4, p))
            return false;
        v = LoadU32(reinterpret_cast<const unsigned char*>(p.data()));
        return true;
    };
    DWORD format = 0, count = 0;
    // The record holds format 1, the fixed block, a table count of at most 256, and that many
    // 4-byte translations. One string table per translation follows.
    if (!u32(format) || format != 1 || !take(kFixedVersionBytes, out.fixed) || !u32(count) || count > 256 ||
        !take(4u * count, out.translations))
        return false;
    out.tables.resize(count);
    for (DWORD t = 0; t < count; ++t) {
        out.tables[t].translation =
            LoadU32(reinterpret_cast<const unsigned char*>(out.translations.data()) + 4u * t);
        DWORD strings = 0;
        // Every string needs at least its 4 length bytes, so a count above rest.size() / 4 cannot
        // fit.
        if (!u32(strings) || strings > rest.size() / 4)
            return false;
        for (DWORD i = 0; i < strings; ++i) {
            std::string_view lengths, name, value;
            if (!take(4, lengths))
                return false;
            auto* l = reinterpret_cast<const unsigned char*>(lengths.data());
            // Two 16-bit little-endian lengths, name first. For example, bytes 05 00 03 00 give a
            // 5-byte name and a 3-byte value.
            if (!take(l[0] | (l[1] << 8), name) || !take(l[2] | (l[3] << 8), value))
                return false;
            out.tables[t].strings.emplace_back(name, value);
        }
    }
    return true;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

} // namespace

bool ReadVersionResource(const std::string& path, std::string& record) {
    // Cleared first so that record is empty on every false return.
    record.clear();
    FileReader file(path);
    unsigned char ident[EI_NIDENT];
    if (!file.IsOpen() || !file.Read(0, ident, sizeof ident) || std::memcmp(ident, ELFMAG, SELFMAG) != 0 ||
        ident[EI_DATA] != ELFDATA2LSB)
        return false;
    std::vector<NoteSection> sections;
    bool listed = ident[EI_CLASS] == ELFCLASS64   ? ListNoteSections<Elf64_Ehdr, Elf64_Shdr>(file, sections)
                  : ident[EI_CLASS] == ELFCLASS32 ? ListNoteSections<Elf32_Ehdr, Elf32_Shdr>(file, sections)
                                                  : false;
    if (!listed)
        return false;
    for (const NoteSection& section : sections) {
        std::vector<unsigned char> bytes(section.size);
        // A section that cannot be read is skipped, and the next one is tried.
        if (file.Read(section.offset, bytes.data(), bytes.size()) && FindNote(bytes, section.align, record))
            return true;
    }
    record.clear();
    return false;
}

bool QueryVersionValue(const std::string& record, std::string_view subBlock, std::string& value) {
    ParsedRecord parsed;
    if (!ParseRecord(record, parsed))
        return false;
    if (subBlock == "\\") {
        value.assign(parsed.fixed);
        return true;
    }
    if (EqualsNoCase(subBlock, "\\VarFileInfo\\Translation")) {
        value.assign(parsed.translations);
        return true;
    }
    constexpr std::string_view kStrings = "\\StringFileInfo\\";
    // A string path is the prefix, 8 hex digits, a backslash and a name of at least one character,
    // so it needs at least 16 + 10 characters.
    if (!StartsWithNoCase(subBlock, kStrings) || subBlock.size() < kStrings.size() + 10 ||
        subBlock[kStrings.size() + 8] != '\\')
        return false;
    std::string hex(subBlock.substr(kStrings.size(), 8));
    char* end = nullptr;
    unsigned long key = std::strtoul(hex.c_str(), &end, 16);
    if (end != hex.c_str() + 8)
        return false;
    std::string_view name = subBlock.substr(kStrings.size() + 9);
    // The key is language then code page, the table entry code page then language.
    DWORD translation = static_cast<DWORD>(((key >> 16) & 0xFFFF) | ((key & 0xFFFF) << 16));
    // For example, key 040904B0 gives 0x04B00409. The first matching table's first name that
    // matches without regard to case is returned.
    for (const ParsedTable& table : parsed.tables) {
        if (table.translation != translation)
            continue;
        for (const auto& [n, v] : table.strings) {
            if (EqualsNoCase(n, name)) {
                value.assign(v);
                return true;
            }
        }
    }
    return false;
}

std::string CurrentExecutablePath() {
    char buffer[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink adds no terminating zero, and a result that fills the buffer may be cut short, so
    // it yields an empty path.
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer)
        return "";
    return std::string(buffer, static_cast<std::size_t>(n));
}

WORD UserDefaultLangID() {
    constexpr WORD kEnglishUS = 0x0409;
    const char* locale = nullptr;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(name);
        if (v && *v) {
            locale = v;
            break;
        }
    }
    if (!locale)
        return kEnglishUS;
    std::string_view text(locale);
    // The language is the text before any '_', '.' or '@'. A country is read only when '_' follows
    // the language directly.
    std::string_view language = text.substr(0, text.find_first_of("_.@"));
    std::string_view country;
    if (auto us = text.find('_'); us != std::string_view::npos && us == language.size())
        country = text.substr(us + 1, text.substr(us + 1).find_first_of(".@"));

    static constexpr struct {
        std::string_view code;
        WORD primary;
    } kPrimary[] = {
        {"ar", 0x01}, {"bg", 0x02}, {"ca", 0x03}, {"zh", 0x04}, {"cs", 0x05}, {"da", 0x06}, {"de", 0x07},
        {"el", 0x08}, {"en", 0x09}, {"es", 0x0A}, {"fi", 0x0B}, {"fr", 0x0C}, {"he", 0x0D}, {"hu", 0x0E},
        {"is", 0x0F}, {"it", 0x10}, {"ja", 0x11}, {"ko", 0x12}, {"nl", 0x13}, {"nb", 0x14}, {"no", 0x14},
        {"pl", 0x15}, {"pt", 0x16}, {"ro", 0x18}, {"ru", 0x19}, {"hr", 0x1A}, {"sk", 0x1B}, {"sq", 0x1C},
        {"sv", 0x1D}, {"th", 0x1E}, {"tr", 0x1F}, {"id", 0x21}, {"uk", 0x22}, {"sl", 0x24}, {"et", 0x25},
        {"lv", 0x26}, {"lt", 0x27}, {"vi", 0x2A},
    };
    // Countries whose sub-language is not the default (1).
    static constexpr struct {
        std::string_view language, country;
        WORD sub;
    } kSub[] = {
        {"en", "GB", 2}, {"en", "AU", 3}, {"en", "CA", 4}, {"en", "NZ", 5}, {"en", "IE", 6}, {"de", "CH", 2},
        {"de", "AT", 3}, {"de", "LU", 4}, {"fr", "BE", 2}, {"fr", "CA", 3}, {"fr", "CH", 4}, {"fr", "LU", 5},
        {"es", "MX", 2}, {"es", "ES", 3}, {"pt", "PT", 2}, {"zh", "CN", 2}, {"zh", "HK", 3}, {"zh", "SG", 4},
        {"nl", "BE", 2}, {"it", "CH", 2}, {"sv", "FI", 2},
    };
    // A language missing from the table, such as "C" or "POSIX", falls back to English (US).
    for (const auto& p : kPrimary) {
        if (p.code != language)
            continue;
        WORD sub = 1;
        for (const auto& s : kSub)
            if (s.language == language && s.country == country)
                sub = s.sub;
        // The sub-language goes above bit 10: "en_GB.UTF-8" gives (2 << 10) | 0x09 = 0x0809.
        return static_cast<WORD>((sub << 10) | p.primary);
    }
    return kEnglishUS;
}

} // namespace platform
