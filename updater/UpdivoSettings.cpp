/*
 * Reads the settings. The maker site is always read; the key's values are read only when the key
 * opens. Any missing or malformed value is left empty.
 */
#include "updater/UpdivoSettings.h"

#include "platform/Registry.h"
#include "updater/InstallManifest.h"

namespace updivo {

namespace {

std::string Text(const platform::CRegKey& key, const char* name) {
    DWORD type = 0;
    std::string data;
    if (key.QueryValue(name, type, data) != ERROR_SUCCESS || type != REG_SZ)
        return {};
    // Cuts at the first zero byte, dropping a terminator and anything after it: "abc\0" gives
    // "abc".
    return data.substr(0, data.find('\0'));
}

} // namespace

UpdivoSettings UpdivoSettings::Read() {
    UpdivoSettings settings;
    settings.site = MakerSite::Read();
    platform::CRegKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, kKey, KEY_READ) != ERROR_SUCCESS)
        return settings;
    std::string raw;
    std::string hex = Text(key, "SigningKey");
    // The key is taken only as exactly 2 x kKeySize hex digits that decode; otherwise signingKey
    // stays empty.
    if (hex.size() == 2 * InstallManifest::kKeySize && DecodeHex(hex, raw))
        settings.signingKey = raw;
    settings.caFile = Text(key, "CaFile");
    return settings;
}

} // namespace updivo
