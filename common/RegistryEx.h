#pragma once
// One open registry key with typed reads and writes. Paths given to Open and Create have every
// "\Skeyra" replaced by "\" and the running camera's instance name, so one path serves every
// camera; an instance name with a separator in it is refused, so it cannot reach other keys.

#include "platform/Registry.h"

#include <string>

// A window's placement as it is stored: ten little-endian 32-bit fields, 40 bytes, in this order.
struct WindowPlacement {
    UINT flags = 0;
    UINT showCmd = 1; // 0 hidden, 1 normal, 2 minimised, 3 maximised
    LONG minX = -1, minY = -1;
    LONG maxX = -1, maxY = -1;
    LONG left = 0, top = 0, right = 0, bottom = 0; // the normal rectangle
};

class CRegistryEx {
public:
    CRegistryEx() = default;
    explicit CRegistryEx(platform::CRegKey key) : m_key(std::move(key)) {}
    virtual ~CRegistryEx() { Close(); }
    CRegistryEx(const CRegistryEx&) = delete;
    CRegistryEx& operator=(const CRegistryEx&) = delete;

    // The instance name that "\Skeyra" stands for (the camera program's ini name).
    static void SetInstanceName(const std::string& name);
    static std::string GetInstanceName();

    BOOL Open(HKEY root, const std::string& path, DWORD access = KEY_ALL_ACCESS);
    // A path below the key open now, which it replaces.
    BOOL Open(const std::string& path, DWORD access = KEY_ALL_ACCESS);
    // Without the instance replacement, with all access.
    BOOL OpenExact(HKEY root, const std::string& path);
    BOOL OpenExact(const std::string& path);
    // Creates the key (and the keys above it) or opens it, with all access.
    BOOL Create(HKEY root, const std::string& path);
    void Close();
    const std::string& GetPath() const { return m_path; }
    platform::CRegKey& GetKey() { return m_key; }

    BOOL ValueExists(const std::string& name) const;
    BOOL SetString(const std::string& name, const std::string& value);
    // Only a REG_SZ is read; value is left alone otherwise.
    BOOL GetString(const std::string& name, std::string& value) const;
    BOOL SetDWord(const std::string& name, DWORD value);
    // Only a 4-byte REG_DWORD is read; value is left alone otherwise.
    BOOL GetDWord(const std::string& name, DWORD& value) const;
    BOOL SaveWindowPlacement(const std::string& name, const WindowPlacement& placement);
    BOOL LoadWindowPlacement(const std::string& name, WindowPlacement& placement) const;

    // Deletes a key without sub-keys below root.
    static BOOL DeleteKey(HKEY root, const std::string& path);
    BOOL DeleteValue(const std::string& name);

private:
    // False when the path needs the instance name and it is unusable.
    static bool Redirect(const std::string& path, std::string& out);

    platform::CRegKey m_key;
    std::string m_path;
};
