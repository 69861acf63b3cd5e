/*
 * Reads and writes the panel's camera records, one registry sub-key per camera under
 * kCameraRecordsKey in HKLM. ReadCameraRecords walks every sub-key, skips any whose display name
 * fails IsUsableCameraName, and fills a CameraRecord from the typed values it finds, keeping
 * defaults where a value is absent or of the wrong type. WriteCameraRecords writes only the
 * panel's own values inside one CRegBatch and seals each password first. It returns false before
 * the commit on a failed key creation or seal. DeleteCameraRecord removes one record's key tree
 * after the same name check.
 */
#include "panel/CameraRecords.h"

#include "common/InstanceName.h"
#include "common/Secret.h"
#include "platform/Registry.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kPasswordValue = "Password";

// Cuts at the first NUL, so a stored terminator or trailing bytes are dropped: "abc\0" gives
// "abc". With no NUL, find returns npos and the whole string is kept.
std::string Text(const std::string& data) {
    return data.substr(0, data.find('\0'));
}

bool ReadString(const platform::CRegKey& key, const char* name, std::string& out) {
    DWORD type = 0;
    std::string data;
    // Only string types count, and REG_EXPAND_SZ is not expanded. On failure out is left
    // untouched, so the caller's default survives.
    if (key.QueryValue(name, type, data) != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    out = Text(data);
    return true;
}

bool ReadDWord(const platform::CRegKey& key, const char* name, std::uint32_t& out) {
    DWORD type = 0;
    std::string data;
    if (key.QueryValue(name, type, data) != ERROR_SUCCESS || type != REG_DWORD || data.size() < 4)
        return false;
    // Assembles the value little-endian: bytes 2C 01 00 00 give 300. Data shorter than four bytes
    // was rejected above; any extra bytes are ignored.
    out = static_cast<std::uint32_t>(static_cast<unsigned char>(data[0])) |
          static_cast<std::uint32_t>(static_cast<unsigned char>(data[1])) << 8 |
          static_cast<std::uint32_t>(static_cast<unsigned char>(data[2])) << 16 |
          static_cast<std::uint32_t>(static_cast<unsigned char>(data[3])) << 24;
    return true;
}

LONG SetString(platform::CRegKey& key, const std::string& name, const std::string& text) {
    // The length includes the terminating NUL that c_str provides.
    return key.SetValue(name, REG_SZ, text.c_str(), text.size() + 1);
}

LONG SetDWord(platform::CRegKey& key, const std::string& name, std::uint32_t value) {
    // Splits the value little-endian, the same order ReadDWord reads back.
    const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                    static_cast<unsigned char>(value >> 16),
                                    static_cast<unsigned char>(value >> 24)};
    return key.SetValue(name, REG_DWORD, bytes, sizeof bytes);
}

} // namespace

std::string NormaliseCameraName(const std::string& displayName) {
    std::string name = displayName;
    for (char& c : name) {
        // The cast to unsigned char keeps tolower defined for bytes above 127. Only blanks become
        // "_", not tabs: "Camera One" gives "camera_one".
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (c == ' ')
            c = '_';
    }
    return name;
}

bool IsUsableCameraName(const std::string& displayName) {
    const std::string name = NormaliseCameraName(displayName);
    // A name counts only if the camera's ini rule gives it back unchanged.
    return !name.empty() && InstanceNameFromIni(name + ".ini") == name;
}

int ParsePort(const std::string& digits) {
    long long value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            break;
        // Stops at the first non-digit, so "8080x" gives 8080 and "" gives 0. Saturation is
        // checked after every digit, so value never exceeds INT_MAX*10+9 and fits in long long.
        value = value * 10 + (c - '0');
        if (value > INT_MAX)
            return INT_MAX;
    }
    return static_cast<int>(value);
}

std::vector<CameraRecord> ReadCameraRecords() {
    std::vector<CameraRecord> records;
    platform::CRegKey root;
    // No records key means no records, not an error.
    if (root.Open(HKEY_LOCAL_MACHINE, kCameraRecordsKey) != ERROR_SUCCESS)
        return records;
    std::string keyName;
    // Enumeration ends at the first index that fails.
    for (DWORD index = 0; root.EnumKey(index, keyName) == ERROR_SUCCESS; ++index) {
        platform::CRegKey key;
        if (key.Open(root, keyName) != ERROR_SUCCESS)
            continue;
        CameraRecord record;
        record.key = keyName;
        if (!ReadString(key, "CameraName", record.displayName))
            record.displayName = keyName;
        if (!IsUsableCameraName(record.displayName)) {
            std::fprintf(stderr, "{ CLayout::LoadFromRegistry(): skipped the record %.60s: unusable name }\n",
                         keyName.c_str());
            continue;
        }
        record.hasType = ReadDWord(key, "CameraType", record.type);
        record.hasIndex = ReadDWord(key, "LayoutIndex", record.layoutIndex);
        platform::CRegKey http;
        // Stays 80 when "HttpSvr" or its "Port" is missing, because ReadDWord leaves it untouched
        // then.
        std::uint32_t port = 80;
        if (http.Open(key, "HttpSvr") == ERROR_SUCCESS)
            ReadDWord(http, "Port", port);
        // Clamps an unsigned port such as 0xFFFFFFFF to INT_MAX instead of letting it wrap
        // negative.
        record.port = port > static_cast<std::uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(port);
        ReadString(key, "UserID", record.userId);
        ReadString(key, "Comments", record.comments);
        ReadString(key, "IP", record.ip);
        ReadString(key, "Navilo", record.navilo);
        std::string stored;
        if (ReadString(key, kPasswordValue, stored)) {
            if (IsSealedSecret(stored)) {
                // One that does not unseal reads as empty, never as its sealed text.
                if (!UnsealSecret(stored, record.password, kPasswordValue))
                    record.password.clear();
            } else {
                record.password = stored;
            }
            // Overwrites the local copy of the stored password before it is destroyed.
            std::fill(stored.begin(), stored.end(), '\0');
        }
        std::uint32_t slave = 0;
        record.isSlave = ReadDWord(key, "IsSlave", slave) && slave != 0;
        platform::CRegKey slaves;
        if (slaves.Open(key, "Slaves") == ERROR_SUCCESS) {
            std::string name, data;
            DWORD type = 0;
            for (DWORD i = 0; slaves.EnumValue(i, name, type, data) == ERROR_SUCCESS; ++i)
                record.slaves.push_back(type == REG_SZ ? Text(data) : std::string());
        }
        records.push_back(std::move(record));
    }
    return records;
}

bool WriteCameraRecords(const std::vector<CameraRecordWrite>& records) {
    platform::CRegBatch batch;
    if (batch.Begin() != ERROR_SUCCESS)
        return false;
    for (const CameraRecordWrite& r : records) {
        if (!IsUsableCameraName(r.key))
            continue;
        platform::CRegKey key;
        // Returning here skips the commit, so nothing of the batch is written.
        if (key.Create(HKEY_LOCAL_MACHINE, std::string(kCameraRecordsKey) + "\\" + r.key) != ERROR_SUCCESS)
            return false;
        std::string sealed;
        if (!SealSecret(r.password, sealed, kPasswordValue))
            return false; // never in the clear
        // The results of the individual sets are not checked; only the final commit decides.
        SetDWord(key, "LayoutIndex", r.layoutIndex);
        SetDWord(key, "CameraType", r.type);
        SetString(key, "UserID", r.userId);
        SetString(key, kPasswordValue, sealed);
        SetString(key, "IP", r.ip);
        SetString(key, "Comments", r.comments);
        SetString(key, "CameraName", r.displayName);
        if (r.type == 0) {
            SetString(key, "Navilo", r.navilo);
            platform::CRegKey http;
            if (http.Create(key, "HttpSvr") == ERROR_SUCCESS)
                SetDWord(http, "Port", static_cast<std::uint32_t>(r.port));
        } else {
            SetDWord(key, "IsSlave", r.isSlave ? 1 : 0);
            if (!r.isSlave) {
                platform::CRegKey slaves;
                const bool haveList = !r.slaves.empty();
                // With a list, the key is created; without one, an existing key is only opened so
                // that its old values can be emptied.
                if (haveList && slaves.Create(key, "Slaves") != ERROR_SUCCESS)
                    return false;
                if (!haveList)
                    slaves.Open(key, "Slaves", KEY_ALL_ACCESS);
                for (std::size_t i = 0; i < r.slaves.size(); ++i)
                    SetString(slaves, std::to_string(i), r.slaves[i]);
                // Names past the list are emptied, never deleted.
                for (int i = static_cast<int>(r.slaves.size()); slaves.IsOpen() && i < kMaxSlaveValues; ++i) {
                    DWORD type = 0;
                    std::string data;
                    if (slaves.QueryValue(std::to_string(i), type, data) == ERROR_SUCCESS)
                        SetString(slaves, std::to_string(i), "");
                }
            }
        }
    }
    return batch.Commit() == ERROR_SUCCESS;
}

bool DeleteCameraRecord(const std::string& normalisedName) {
    // The name is checked first because it becomes the path that DeleteTree removes.
    if (!IsUsableCameraName(normalisedName))
        return false;
    platform::CRegKey root;
    if (root.Open(HKEY_LOCAL_MACHINE, kCameraRecordsKey, KEY_ALL_ACCESS) != ERROR_SUCCESS)
        return false;
    return root.DeleteTree(normalisedName) == ERROR_SUCCESS;
}
