// corvanta-reg: query, set, delete and export keys and values of the suite's registry.
//   corvanta-reg query KEY [VALUE]
//   corvanta-reg set KEY VALUE TYPE DATA...     TYPE: sz, dword, binary (hex), multi_sz
//   corvanta-reg delete KEY [VALUE]
//   corvanta-reg export KEY
// KEY starts with HKLM\, HKCU\ or HKCR\ (or the long root names). A value named "@" or "" is the
// key's default value. Exit status: 0 done, 1 key or value missing, 2 bad usage or store failure.

#include "platform/Registry.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using platform::CRegKey;

namespace {

constexpr int kOk = 0;
constexpr int kMissing = 1;
// kUsage also serves as the status for store failures other than a missing key or value, since
// Fail returns it for them.
constexpr int kUsage = 2;

// Prints the command summary to standard error and returns kUsage, so each caller can return its
// result straight as the exit status.
int Usage() {
    std::fputs("usage: corvanta-reg query KEY [VALUE]\n"
               "       corvanta-reg set KEY VALUE TYPE DATA...   (TYPE: sz, dword, binary, multi_sz)\n"
               "       corvanta-reg delete KEY [VALUE]\n"
               "       corvanta-reg export KEY\n"
               "KEY starts with HKLM\\, HKCU\\ or HKCR\\.\n",
               stderr);
    return kUsage;
}

// Splits text into a root handle and the path below it. On failure it tells the two causes apart
// by parsing only the part before the first backslash as a root name: if that part fails, the root
// is wrong; otherwise the rest of the path is malformed. Text with no backslash is tested whole as
// a root name.
bool ParseKey(const std::string& text, HKEY& root, std::string& path) {
    std::string_view below;
    if (!platform::ParseRegKeyPath(text, root, below)) {
        HKEY ignored;
        if (!platform::ParseRegRoot(std::string_view(text).substr(0, text.find('\\')), ignored))
            std::fprintf(stderr, "corvanta-reg: '%s' does not start with HKLM\\, HKCU\\ or HKCR\\\n",
                         text.c_str());
        else
            std::fprintf(stderr, "corvanta-reg: malformed key path '%s' (empty or too long key name)\n",
                         text.c_str());
        return false;
    }
    path = below;
    return true;
}

std::string ValueName(const char* arg) {
    return std::strcmp(arg, "@") == 0 ? std::string() : std::string(arg);
}

// Reports a store error with its cause; missing keys and values are the caller's business.
int Fail(LONG err, const std::string& what) {
    // Only a missing key or value maps to kMissing, exit status 1. Any other error code maps to
    // kUsage and is printed with its number and a detail: the store's last error text or, when
    // that is empty, the store's path.
    if (err == ERROR_FILE_NOT_FOUND) {
        std::fprintf(stderr, "corvanta-reg: %s not found\n", what.c_str());
        return kMissing;
    }
    std::string detail = platform::RegistryLastError();
    if (detail.empty())
        detail = platform::RegistryPath();
    std::fprintf(stderr, "corvanta-reg: %s: error %d (%s)\n", what.c_str(), static_cast<int>(err),
                 detail.c_str());
    return kUsage;
}

// Writes two uppercase hex digits per byte, with sep between bytes but not before the first: bytes
// 0A FF give "0A,FF" with sep "," and "0AFF" with sep "".
std::string Hex(const std::string& bytes, const char* sep) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i && *sep)
            out += sep;
        auto b = static_cast<unsigned char>(bytes[i]);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Text as stored: up to the first zero byte.
std::string Text(const std::string& bytes) {
    // With no zero byte, find returns npos and substr keeps all of the data.
    return bytes.substr(0, bytes.find('\0'));
}

// Splits the data into zero-terminated items and stops at the first empty item: "a\0b\0\0" gives
// {"a","b"}, and an empty item inside the data ends the list there. A last item with no zero is
// still kept, since end falls back to the data's size.
std::vector<std::string> MultiText(const std::string& bytes) {
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start < bytes.size()) {
        auto end = bytes.find('\0', start);
        if (end == std::string::npos)
            end = bytes.size();
        if (end == start)
            break; // the closing empty string
        items.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return items;
}

// Wraps text in double quotes. A quote or backslash gets a backslash before it, and control bytes
// and DEL are written as \xHH: a"b becomes "a\"b", and a tab becomes \x09. Bytes from 0x80 up pass
// through unchanged.
std::string Quote(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// The data of one value for "query KEY VALUE": just the data, as a script wants it.
void PrintData(DWORD type, const std::string& data) {
    // Strings print up to their first zero, and a 4-byte DWORD prints as unsigned decimal. Each
    // multi-string item prints on its own line. Anything else, including a DWORD of another size,
    // prints as unseparated hex.
    if ((type == REG_SZ || type == REG_EXPAND_SZ)) {
        std::printf("%s\n", Text(data).c_str());
    } else if (type == REG_DWORD && data.size() == 4) {
        std::uint32_t v = 0;
        // memcpy reads the four bytes in host byte order and avoids an unaligned access.
        std::memcpy(&v, data.data(), 4);
        std::printf("%u\n", v);
    } else if (type == REG_MULTI_SZ) {
        for (const auto& item : MultiText(data))
            std::printf("%s\n", item.c_str());
    } else {
        std::printf("%s\n", Hex(data, "").c_str());
    }
}

// One readable line per value: "Name"=type:data.
std::string ExportLine(const std::string& name, DWORD type, const std::string& data) {
    // The default value, whose name is empty, is written as @.
    std::string line = name.empty() ? "@" : Quote(name);
    line += "=";
    // A string is written quoted only when its data ends in its one and only zero byte. A string
    // missing its terminator, or holding inner zeros, falls through to the hex(type): form so no
    // byte is lost.
    if ((type == REG_SZ || type == REG_EXPAND_SZ) && !data.empty() && data.back() == '\0' &&
        data.find('\0') == data.size() - 1) {
        line += type == REG_SZ ? Quote(Text(data)) : "expand_sz:" + Quote(Text(data));
    } else if (type == REG_DWORD && data.size() == 4) {
        std::uint32_t v = 0;
        std::memcpy(&v, data.data(), 4);
        char buf[32];
        // Eight uppercase hex digits: 16 gives dword:00000010.
        std::snprintf(buf, sizeof buf, "dword:%08X", v);
        line += buf;
    } else if (type == REG_MULTI_SZ) {
        line += "multi_sz:";
        auto items = MultiText(data);
        // Items are joined by commas with none before the first, as in multi_sz:"a","b".
        for (std::size_t i = 0; i < items.size(); ++i)
            line.append(i ? "," : "").append(Quote(items[i]));
    } else {
        char buf[32];
        // REG_BINARY gets a plain hex: prefix; other types carry their type number in hex as
        // hex(N):, and the bytes follow separated by commas.
        if (type == REG_BINARY)
            std::snprintf(buf, sizeof buf, "hex:");
        else
            std::snprintf(buf, sizeof buf, "hex(%X):", type);
        line += buf + Hex(data, ",");
    }
    return line;
}

// Writes the key as [fullName], then one line per value, then a blank line, then each subkey depth
// first through a recursive call whose name adds a backslash and the subkey name. The first error
// at any depth ends the whole export, and its status is passed up through every level.
int ExportKey(const CRegKey& key, const std::string& fullName) {
    std::printf("[%s]\n", fullName.c_str());
    std::string name, data;
    DWORD type = 0;
    for (DWORD i = 0;; ++i) {
        LONG err = key.EnumValue(i, name, type, data);
        if (err == ERROR_NO_MORE_ITEMS)
            break;
        if (err)
            return Fail(err, fullName);
        std::printf("%s\n", ExportLine(name, type, data).c_str());
    }
    std::printf("\n");
    for (DWORD i = 0;; ++i) {
        std::string sub;
        LONG err = key.EnumKey(i, sub);
        if (err == ERROR_NO_MORE_ITEMS)
            break;
        if (err)
            return Fail(err, fullName);
        CRegKey child;
        // Each child is opened relative to its parent, for reading only.
        if ((err = child.Open(key, sub, KEY_READ)))
            return Fail(err, fullName + "\\" + sub);
        if (int rc = ExportKey(child, fullName + "\\" + sub))
            return rc;
    }
    return kOk;
}

// Accepts hex digits with any commas, spaces or colons between them, so "0a,ff", "0A FF" and
// "0aff" all give the bytes 0A FF. Any other character, or an odd number of digits, fails. Bytes
// are appended to out.
bool ParseHex(const std::string& text, std::string& out) {
    std::string digits;
    for (char c : text) {
        if (c == ',' || c == ' ' || c == ':')
            continue;
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
        digits += c;
    }
    if (digits.size() % 2)
        return false;
    for (std::size_t i = 0; i < digits.size(); i += 2)
        out += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
    return true;
}

// Base 0 lets strtoll read 0x-prefixed hex and leading-zero octal, so "0x10" and "020" both give
// 16. Negatives down to INT32_MIN are stored as their 32-bit two's complement, so "-1" gives
// 0xFFFFFFFF. Trailing text, overflow or a value above UINT32_MAX fails.
bool ParseDword(const std::string& text, std::uint32_t& out) {
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 0);
    if (errno || *end || v < INT32_MIN || v > static_cast<long long>(UINT32_MAX))
        return false;
    out = static_cast<std::uint32_t>(v);
    return true;
}

// With VALUE, prints only that value's data. Without it, prints each value as an export line, then
// each direct subkey name in brackets, without going deeper.
int Query(int argc, char** argv) {
    if (argc < 3 || argc > 4)
        return Usage();
    HKEY root;
    std::string path;
    if (!ParseKey(argv[2], root, path))
        return kUsage;
    // Only query and export make this call; set and delete use the store for writing.
    platform::RegistrySetReadOnly(true);
    CRegKey key;
    if (LONG err = key.Open(root, path, KEY_READ))
        return Fail(err, std::string("key ") + argv[2]);
    if (argc == 4) {
        std::string data;
        DWORD type = 0;
        if (LONG err = key.QueryValue(ValueName(argv[3]), type, data))
            return Fail(err, std::string("value ") + argv[3]);
        PrintData(type, data);
        return kOk;
    }
    std::string name, data;
    DWORD type = 0;
    for (DWORD i = 0;; ++i) {
        LONG err = key.EnumValue(i, name, type, data);
        if (err == ERROR_NO_MORE_ITEMS)
            break;
        if (err)
            return Fail(err, argv[2]);
        std::printf("%s\n", ExportLine(name, type, data).c_str());
    }
    for (DWORD i = 0;; ++i) {
        LONG err = key.EnumKey(i, name);
        if (err == ERROR_NO_MORE_ITEMS)
            break;
        if (err)
            return Fail(err, argv[2]);
        std::printf("[%s]\n", name.c_str());
    }
    return kOk;
}

// Builds the value's bytes from the arguments before touching the store, so a bad TYPE or DATA
// never opens or creates the key. sz, dword and binary take exactly one DATA argument; multi_sz
// takes one or more.
int Set(int argc, char** argv) {
    if (argc < 6)
        return Usage();
    HKEY root;
    std::string path;
    if (!ParseKey(argv[2], root, path))
        return kUsage;
    std::string type = argv[4];
    std::string data;
    DWORD regType = 0;
    if (type == "sz") {
        if (argc != 6)
            return Usage();
        regType = REG_SZ;
        // The stored string keeps its zero terminator, which ExportLine needs in order to show it
        // as a quoted string.
        data = std::string(argv[5]) + '\0';
    } else if (type == "dword") {
        std::uint32_t v = 0;
        if (argc != 6 || !ParseDword(argv[5], v)) {
            std::fprintf(stderr, "corvanta-reg: '%s' is not a 32-bit number\n", argv[5]);
            return kUsage;
        }
        regType = REG_DWORD;
        // The four bytes of v, in host byte order.
        data.assign(reinterpret_cast<const char*>(&v), 4);
    } else if (type == "binary") {
        if (argc != 6 || !ParseHex(argv[5], data)) {
            std::fprintf(stderr, "corvanta-reg: '%s' is not hex bytes\n", argv[5]);
            return kUsage;
        }
        regType = REG_BINARY;
    } else if (type == "multi_sz") {
        regType = REG_MULTI_SZ;
        // Each item ends in a zero, and one more zero closes the list: a and b give "a\0b\0\0".
        for (int i = 5; i < argc; ++i)
            data += std::string(argv[i]) + '\0';
        data += '\0';
    } else {
        std::fprintf(stderr, "corvanta-reg: unknown type '%s' (sz, dword, binary, multi_sz)\n", argv[4]);
        return kUsage;
    }
    CRegKey key;
    if (LONG err = key.Create(root, path, KEY_ALL_ACCESS))
        return Fail(err, std::string("key ") + argv[2]);
    if (LONG err = key.SetValue(ValueName(argv[3]), regType, data.data(), data.size()))
        return Fail(err, std::string("value ") + argv[3]);
    return kOk;
}

// With VALUE, deletes that one value. Without it, deletes the key and everything below it by
// opening its parent and calling DeleteTree on the last path component.
int Delete(int argc, char** argv) {
    if (argc < 3 || argc > 4)
        return Usage();
    HKEY root;
    std::string path;
    if (!ParseKey(argv[2], root, path))
        return kUsage;
    if (argc == 4) {
        CRegKey key;
        if (LONG err = key.Open(root, path, KEY_ALL_ACCESS))
            return Fail(err, std::string("key ") + argv[2]);
        if (LONG err = key.DeleteValue(ValueName(argv[3])))
            return Fail(err, std::string("value ") + argv[3]);
        return kOk;
    }
    auto sep = path.find_last_of('\\');
    // An empty path means KEY named only a root, which has no parent to delete it from.
    if (path.empty()) {
        std::fprintf(stderr, "corvanta-reg: refusing to delete a whole root\n");
        return kUsage;
    }
    CRegKey parent;
    // For path A\B\C the parent is A\B and the tree deleted is C. For A, with no backslash, the
    // parent path is empty, meaning the root itself.
    std::string parentPath = sep == std::string::npos ? "" : path.substr(0, sep);
    if (LONG err = parent.Open(root, parentPath, KEY_ALL_ACCESS))
        return Fail(err, std::string("key ") + argv[2]);
    if (LONG err = parent.DeleteTree(path.substr(sep == std::string::npos ? 0 : sep + 1)))
        return Fail(err, std::string("key ") + argv[2]);
    return kOk;
}

// Exports the key and everything below it. The bracketed names start from RegRootName of the
// parsed root, not from the text as typed.
int Export(int argc, char** argv) {
    if (argc != 3)
        return Usage();
    HKEY root;
    std::string path;
    if (!ParseKey(argv[2], root, path))
        return kUsage;
    platform::RegistrySetReadOnly(true);
    CRegKey key;
    if (LONG err = key.Open(root, path, KEY_READ))
        return Fail(err, std::string("key ") + argv[2]);
    std::string full = platform::RegRootName(root);
    if (!path.empty())
        full += "\\" + path;
    return ExportKey(key, full);
}

} // namespace

// Dispatches on the first argument; an unknown command, or none, prints usage and exits with
// status 2.
int main(int argc, char** argv) {
    if (argc < 2)
        return Usage();
    std::string cmd = argv[1];
    if (cmd == "query")
        return Query(argc, argv);
    if (cmd == "set")
        return Set(argc, argv);
    if (cmd == "delete")
        return Delete(argc, argv);
    if (cmd == "export")
        return Export(argc, argv);
    return Usage();
}
