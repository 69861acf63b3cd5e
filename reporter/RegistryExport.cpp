/*
 * Writes a registry subtree as REGEDIT4 text. ExportRegistryKey splits the request at its first
 * backslash, SelectExportRoot maps the root part through kRoots, and ExportRegistryTree opens the
 * output, writes the header and passes the root key to ExportRegistrySubtree, which recurses depth
 * first. Every write goes through WriteText, whose WriteFailed exception unwinds the recursion
 * back to ExportRegistryTree, where it becomes a false result and the output file is removed.
 * RegistryValueLine picks a value's text form by its type.
 */
#include "reporter/RegistryExport.h"

#include "reporter/TempFiles.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

struct RootEntry {
    const char* longName;
    const char* shortName;
    ExportRoot root;
};

// Row order settles ambiguous prefixes: "HKC" already matches "HKCR", while "HKCU" fails against
// both names of the first row and first matches the CurrentUser row.
constexpr RootEntry kRoots[] = {
    {"HKEY_CLASSES_ROOT", "HKCR", ExportRoot::ClassesRoot},
    {"HKEY_CURRENT_USER", "HKCU", ExportRoot::CurrentUser},
    {"HKEY_LOCAL_MACHINE", "HKLM", ExportRoot::LocalMachine},
    {"HKEY_CURRENT_CONFIG", "HKCC", ExportRoot::CurrentConfig},
    {"HKEY_USERS", "HKU", ExportRoot::Users},
    {"HKEY_PERFORMANCE_DATA", "HKPD", ExportRoot::PerformanceData},
    {"HKEY_DYN_DATA", "HKDD", ExportRoot::DynData},
};

const char* const kLineBreak = "\r\n";

// The first L characters of the name, L being the request part's length (a shorter name gives all
// of itself, as a comparison of L characters stops at its end).
bool MatchesPrefix(std::string_view part, std::string_view name) {
    return name.substr(0, part.size()) == part;
}

// A UTF-8 sequence of 2 to 4 bytes starting at i: its length, or 0 when it is not a valid one.
std::size_t Utf8Length(const std::string& s, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = byte(i);
    std::size_t n = 0;
    unsigned min = 0;
    unsigned code = 0;
    // Lead bytes C2–DF, E0–EF and F0–F4 start 2, 3 and 4 byte sequences, and the decoded value
    // must reach the smallest value of that length, so E0 80 80 (0, below 0x800) gives 0 while E2
    // 82 AC (0x20AC) gives 3.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        code = c & 0x1F;
        min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        code = c & 0x0F;
        min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        code = c & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the data is invalid, so its lead byte is escaped.
    if (i + n > s.size())
        return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return n;
}

std::string Hex2(unsigned char b) {
    char text[3];
    std::snprintf(text, sizeof text, "%02x", b);
    return text;
}

// Only one trailing NUL is dropped. A tab (0x09) becomes "\09", and 0x7F and any byte that starts
// no valid UTF-8 sequence are escaped the same way, one byte at a time.
std::string StringData(const std::string& data) {
    std::string bytes = data;
    if (!bytes.empty() && bytes.back() == '\0')
        bytes.pop_back(); // the stored terminator
    std::string out = "\"";
    for (std::size_t i = 0; i < bytes.size();) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == '\\' || c == '"') {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
        } else if (c >= 0x20 && c <= 0x7E) {
            out += static_cast<char>(c);
            ++i;
        } else if (std::size_t n = c >= 0x80 ? Utf8Length(bytes, i) : 0; n > 0) {
            out.append(bytes, i, n);
            i += n;
        } else {
            out += '\\';
            out += Hex2(c);
            ++i;
        }
    }
    return out + "\"";
}

// Every byte after the first is preceded by a comma, and a CR LF follows the bytes at indexes 16,
// 32 and so on, so 20 bytes give 17 on the first line and three comma-led ones on the second.
std::string ByteData(const std::string& data) {
    std::string out;
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (i > 0)
            out += ',';
        out += Hex2(static_cast<unsigned char>(data[i]));
        if (i > 0 && i % 16 == 0)
            out += kLineBreak;
    }
    return out;
}

// Writes everything or throws; a short write ends the export.
struct WriteFailed {};
void WriteText(int fd, const std::string& text) {
    const char* at = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        // Loops because write may take fewer bytes than asked. An interrupted call is retried,
        // while an error or a zero-byte write throws instead of returning a status.
        ssize_t n = write(fd, at, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw WriteFailed{};
        at += n;
        left -= static_cast<std::size_t>(n);
    }
}

bool OpenRoot(ExportRoot root, platform::CRegKey& key) {
    switch (root) {
    case ExportRoot::ClassesRoot:
        return key.Open(HKEY_CLASSES_ROOT, "", KEY_READ) == ERROR_SUCCESS;
    case ExportRoot::CurrentUser:
        return key.Open(HKEY_CURRENT_USER, "", KEY_READ) == ERROR_SUCCESS;
    case ExportRoot::LocalMachine:
        return key.Open(HKEY_LOCAL_MACHINE, "", KEY_READ) == ERROR_SUCCESS;
    default:
        return false; // these roots hold no keys here
    }
}

// The first call gets the root's long name and the whole sub-key path, giving for example
// "HKEY_LOCAL_MACHINE\Software\Foo". A key that cannot be opened or queried, here or anywhere
// below, makes the whole export false.
bool ExportRegistrySubtree(const std::string& parentPath, const platform::CRegKey& parent,
                           const std::string& name, int fd) {
    platform::CRegKey key;
    if (key.Open(parent, name, KEY_READ) != ERROR_SUCCESS)
        return false;
    DWORD subKeys = 0, values = 0;
    // The counts are read once, so values or sub-keys added during the export beyond them are not
    // written, and indexes that no longer answer are skipped.
    if (key.QueryInfo(&subKeys, &values) != ERROR_SUCCESS)
        return false;
    const std::string path = parentPath + "\\" + name;
    WriteText(fd, std::string(kLineBreak) + "[" + path + "]" + kLineBreak);
    for (DWORD i = 0; i < values; ++i) {
        std::string valueName, data;
        DWORD type = 0;
        if (key.EnumValue(i, valueName, type, data) != ERROR_SUCCESS)
            continue; // vanished meanwhile
        WriteText(fd, RegistryValueLine(valueName, type, data));
    }
    for (DWORD i = 0; i < subKeys; ++i) {
        std::string child;
        if (key.EnumKey(i, child) != ERROR_SUCCESS)
            continue;
        if (!ExportRegistrySubtree(path, key, child, fd))
            return false;
    }
    return true;
}

} // namespace

bool SelectExportRoot(std::string_view part, ExportRoot& root) {
    for (const RootEntry& entry : kRoots) {
        if (MatchesPrefix(part, entry.longName) || MatchesPrefix(part, entry.shortName)) {
            root = entry.root;
            return true;
        }
    }
    return false;
}

const char* ExportRootName(ExportRoot root) {
    for (const RootEntry& entry : kRoots)
        if (entry.root == root)
            return entry.longName;
    return "UNKNOWN";
}

std::string RegistryValueLine(const std::string& name, DWORD type, const std::string& data) {
    std::string line = "\"" + name + "\"=";
    switch (type) {
    case REG_SZ:
        line += StringData(data);
        break;
    case REG_BINARY:
        line += "hex:" + ByteData(data);
        break;
    case REG_DWORD:
        line += "dword:";
        // The stored bytes are written last to first, so the bytes 78 56 34 12 give
        // "dword:12345678".
        for (std::size_t i = data.size(); i > 0; --i)
            line += Hex2(static_cast<unsigned char>(data[i - 1]));
        break;
    default: {
        char prefix[24];
        std::snprintf(prefix, sizeof prefix, "hex(%x):", static_cast<unsigned>(type));
        line += prefix + ByteData(data);
        break;
    }
    }
    return line + kLineBreak;
}

bool ExportRegistryTree(ExportRoot root, const std::string& subKeyPath, const std::string& outputPath) {
    int fd = OpenTempFileForWriting(outputPath);
    if (fd < 0)
        return false;
    bool ok = false;
    try {
        // The header goes out before the root is opened, so a root that cannot be opened still
        // leaves a file, which the failure path removes.
        WriteText(fd, std::string("REGEDIT4") + kLineBreak);
        platform::CRegKey rootKey;
        ok = OpenRoot(root, rootKey) && ExportRegistrySubtree(ExportRootName(root), rootKey, subKeyPath, fd);
    } catch (const WriteFailed&) {
        ok = false;
    }
    if (close(fd) != 0)
        ok = false;
    if (!ok)
        unlink(outputPath.c_str());
    return ok;
}

bool ExportRegistryKey(const std::string& request, const std::string& outputPath) {
    if (request.empty() || outputPath.empty())
        return false;
    // Only the first backslash splits: "HKLM\Software\Foo" gives the root part "HKLM" and the
    // sub-key path "Software\Foo", which is opened as one path.
    std::size_t slash = request.find('\\');
    if (slash == std::string::npos)
        return false;
    ExportRoot root;
    if (!SelectExportRoot(std::string_view(request).substr(0, slash), root))
        return false;
    return ExportRegistryTree(root, request.substr(slash + 1), outputPath);
}
