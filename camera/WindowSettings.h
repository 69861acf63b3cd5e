#pragma once
// The main window's settings: the program's settings root and the handles of the options the
// window's parts read most, looked up once at construction. After that the handle map is only read,
// so the motion capture, stillness and alarm threads may share it; the options themselves guard
// their values.

#include "platform/WinTypes.h"

#include <string>
#include <unordered_map>

class COption;
class CSettings;

class CWindowSettings {
public:
    // settings may be null (no application): every read is then 0 or "" and every write is lost.
    explicit CWindowSettings(CSettings* settings);
    CWindowSettings(const CWindowSettings&) = delete;
    CWindowSettings& operator=(const CWindowSettings&) = delete;

    CSettings* Settings() const { return m_settings; }
    // The option of a path ("Group\\Name"): its kept handle, else looked up now; null when unknown.
    COption* Opt(const std::string& path) const;
    DWORD GetDWord(const std::string& path) const;
    std::string GetString(const std::string& path) const;
    void SetDWord(const std::string& path, DWORD value) const;
    void SetString(const std::string& path, const std::string& text) const;
    // The web root ("HttpSvr\Home", "/" separators, no "/" at its end but the root's own) and its
    // "temp/" folder (ending in "/"), where live pictures and alarm snapshots go.
    std::string WebRoot() const;
    std::string TempFolder() const;

private:
    void LookUpSettingsHandles();

    CSettings* const m_settings;
    std::unordered_map<std::string, COption*> m_options;
};
