/*
 * Opens, creates and reads registry keys with typed values. Open and Create first pass the path
 * through Redirect, which swaps every marker for the process-wide instance name; OpenExact skips
 * that step. Each keeps the path it used in m_path. Values are written and read as fixed
 * little-endian bytes through PutU32 and GetU32. The readers check type and size before they touch
 * their output.
 */
#include "common/RegistryEx.h"

#include <mutex>

namespace {

std::mutex g_instanceLock;
std::string g_instanceName;

// Appends v lowest byte first: 0x01020304 appends 04 03 02 01, whatever the host's byte order.
void PutU32(std::string& out, DWORD v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The inverse of PutU32; the caller makes sure at + 4 stays within in. Each byte goes through
// BYTE, so a char above 0x7F is not sign-extended into the higher bytes.
DWORD GetU32(const std::string& in, std::size_t at) {
    DWORD v = 0;
    for (int i = 0; i < 4; ++i)
        v |= DWORD{static_cast<BYTE>(in[at + i])} << (8 * i);
    return v;
}

} // namespace

void CRegistryEx::SetInstanceName(const std::string& name) {
    std::lock_guard<std::mutex> lock(g_instanceLock);
    g_instanceName = name;
}

std::string CRegistryEx::GetInstanceName() {
    std::lock_guard<std::mutex> lock(g_instanceLock);
    return g_instanceName;
}

// out always receives the path, redirected or not. With instance "cam2", "Software\Skeyra\Video"
// becomes "Software\cam2\Video". A path without the marker passes unchanged even when no instance
// name was ever set.
bool CRegistryEx::Redirect(const std::string& path, std::string& out) {
    static const std::string kMarker = "\\Skeyra";
    out = path;
    std::size_t at = out.find(kMarker);
    if (at == std::string::npos)
        return true;
    std::string instance = GetInstanceName();
    // An empty name is refused as well: the marker would otherwise leave a bare separator in the
    // path.
    if (instance.empty() || instance.find_first_of("\\/") != std::string::npos)
        return false;
    // The search resumes just after the inserted backslash and name, so replaced text is not
    // scanned again.
    for (; at != std::string::npos; at = out.find(kMarker, at + 1 + instance.size()))
        out.replace(at, kMarker.size(), "\\" + instance);
    return true;
}

BOOL CRegistryEx::Open(HKEY root, const std::string& path, DWORD access) {
    std::string redirected;
    if (!Redirect(path, redirected))
        return FALSE;
    m_path = redirected;
    return m_key.Open(root, redirected, access) == ERROR_SUCCESS ? TRUE : FALSE;
}

// The current key is replaced only once the sub-key has opened, so a failure leaves this object on
// its old key and old m_path.
BOOL CRegistryEx::Open(const std::string& path, DWORD access) {
    std::string redirected;
    if (!m_key.IsOpen() || !Redirect(path, redirected))
        return FALSE;
    platform::CRegKey below;
    if (below.Open(m_key, redirected, access) != ERROR_SUCCESS)
        return FALSE;
    m_key = std::move(below);
    m_path = redirected;
    return TRUE;
}

BOOL CRegistryEx::OpenExact(HKEY root, const std::string& path) {
    m_path = path;
    return m_key.Open(root, path, KEY_ALL_ACCESS) == ERROR_SUCCESS ? TRUE : FALSE;
}

BOOL CRegistryEx::OpenExact(const std::string& path) {
    platform::CRegKey below;
    if (!m_key.IsOpen() || below.Open(m_key, path, KEY_ALL_ACCESS) != ERROR_SUCCESS)
        return FALSE;
    m_key = std::move(below);
    m_path = path;
    return TRUE;
}

BOOL CRegistryEx::Create(HKEY root, const std::string& path) {
    std::string redirected;
    if (!Redirect(path, redirected))
        return FALSE;
    m_path = redirected;
    return m_key.Create(root, redirected, KEY_ALL_ACCESS) == ERROR_SUCCESS ? TRUE : FALSE;
}

void CRegistryEx::Close() {
    m_key.Close();
}

BOOL CRegistryEx::ValueExists(const std::string& name) const {
    DWORD type = 0, size = 0;
    return m_key.QueryValue(name, &type, nullptr, &size) == ERROR_SUCCESS ? TRUE : FALSE;
}

BOOL CRegistryEx::SetString(const std::string& name, const std::string& value) {
    return m_key.SetValue(name, REG_SZ, value.c_str(), value.size() + 1) == ERROR_SUCCESS ? TRUE : FALSE;
}

BOOL CRegistryEx::GetString(const std::string& name, std::string& value) const {
    DWORD type = 0;
    std::string data;
    if (m_key.QueryValue(name, type, data) != ERROR_SUCCESS || type != REG_SZ)
        return FALSE;
    // Stored text may carry its terminating zero; the value ends at the first zero byte, so "abc"
    // followed by a zero reads as "abc".
    value = data.substr(0, data.find('\0'));
    return TRUE;
}

BOOL CRegistryEx::SetDWord(const std::string& name, DWORD value) {
    std::string bytes;
    PutU32(bytes, value);
    return m_key.SetValue(name, REG_DWORD, bytes.data(), bytes.size()) == ERROR_SUCCESS ? TRUE : FALSE;
}

BOOL CRegistryEx::GetDWord(const std::string& name, DWORD& value) const {
    DWORD type = 0;
    std::string data;
    if (m_key.QueryValue(name, type, data) != ERROR_SUCCESS || type != REG_DWORD || data.size() != 4)
        return FALSE;
    value = GetU32(data, 0);
    return TRUE;
}

BOOL CRegistryEx::SaveWindowPlacement(const std::string& name, const WindowPlacement& p) {
    std::string bytes;
    // Ten fields, 40 bytes, in WindowPlacement's order. Signed coordinates pass through DWORD, so
    // -1 is stored as FF FF FF FF and reads back as -1 through the LONG cast below.
    for (DWORD v : {p.flags, p.showCmd, DWORD(p.minX), DWORD(p.minY), DWORD(p.maxX), DWORD(p.maxY),
                    DWORD(p.left), DWORD(p.top), DWORD(p.right), DWORD(p.bottom)})
        PutU32(bytes, v);
    return m_key.SetValue(name, REG_BINARY, bytes.data(), bytes.size()) == ERROR_SUCCESS ? TRUE : FALSE;
}

BOOL CRegistryEx::LoadWindowPlacement(const std::string& name, WindowPlacement& p) const {
    DWORD type = 0;
    std::string data;
    // Data longer than 40 bytes is accepted and its extra bytes are ignored.
    if (m_key.QueryValue(name, type, data) != ERROR_SUCCESS || type != REG_BINARY || data.size() < 40)
        return FALSE;
    UINT* fields[] = {&p.flags, &p.showCmd};
    LONG* coords[] = {&p.minX, &p.minY, &p.maxX, &p.maxY, &p.left, &p.top, &p.right, &p.bottom};
    std::size_t at = 0;
    for (UINT* f : fields) {
        *f = GetU32(data, at);
        at += 4;
    }
    for (LONG* c : coords) {
        *c = static_cast<LONG>(GetU32(data, at));
        at += 4;
    }
    return TRUE;
}

BOOL CRegistryEx::DeleteKey(HKEY root, const std::string& path) {
    platform::CRegKey rootKey;
    // The root is opened with an empty sub-path to get a key that DeleteSubKey works from; path is
    // used as given, without redirection.
    if (rootKey.Open(root, "", KEY_ALL_ACCESS) != ERROR_SUCCESS)
        return FALSE;
    return rootKey.DeleteSubKey(path) == ERROR_SUCCESS ? TRUE : FALSE;
}

BOOL CRegistryEx::DeleteValue(const std::string& name) {
    return m_key.DeleteValue(name) == ERROR_SUCCESS ? TRUE : FALSE;
}
