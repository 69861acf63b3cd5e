/*
 * Reads the maker site settings from the HKLM key, keeping each default unless a value of the
 * expected type is stored.
 */
#include "reporter/MakerSite.h"

#include "platform/Registry.h"

MakerSite MakerSite::Read() {
    MakerSite site;
    platform::CRegKey key;
    // Without the key, every field keeps its default.
    if (key.Open(HKEY_LOCAL_MACHINE, kKey, KEY_READ) != ERROR_SUCCESS)
        return site;
    DWORD type = 0;
    std::string data;
    if (key.QueryValue("MakerUrl", type, data) == ERROR_SUCCESS && type == REG_SZ) {
        data = data.substr(0, data.find('\0'));
        while (!data.empty() && data.back() == '/')
            data.pop_back();
        if (!data.empty())
            site.url = data;
    }
    auto dword = [&](const char* name, DWORD& out) {
        std::string bytes;
        DWORD t = 0;
        // The four bytes are taken little-endian: 30 75 00 00 (hex) gives 0x7530 = 30000. A wrong
        // type or size keeps the default.
        if (key.QueryValue(name, t, bytes) == ERROR_SUCCESS && t == REG_DWORD && bytes.size() == 4)
            out = static_cast<DWORD>(static_cast<unsigned char>(bytes[0])) |
                  static_cast<DWORD>(static_cast<unsigned char>(bytes[1])) << 8 |
                  static_cast<DWORD>(static_cast<unsigned char>(bytes[2])) << 16 |
                  static_cast<DWORD>(static_cast<unsigned char>(bytes[3])) << 24;
    };
    dword("ConnectTimeout", site.connectTimeoutMs);
    dword("CheckTimeout", site.checkTimeoutMs);
    dword("UploadTimeout", site.uploadStallMs);
    return site;
}
