/*
 * Keeps the report's items as two parallel vectors, with name and value at the same index, and
 * writes them to a fresh items file in the temporary folder. Set keeps an item's first position
 * when its value changes, so the file lists items in the order they were first set. Each write or
 * assignment first deletes the file this object knew about.
 */
#include "reporter/SystemInfo.h"

#include "reporter/OsVersionText.h"
#include "reporter/TempFiles.h"

#include <algorithm>
#include <cctype>
#include <unistd.h>

CSystemInfo& CSystemInfo::operator=(const CSystemInfo& other) {
    if (this != &other) {
        // The file this object pointed at is deleted before the other's path is taken over, so the
        // old file is not left behind.
        DeleteSysinfoFile();
        m_names = other.m_names;
        m_values = other.m_values;
        m_sysinfoPath = other.m_sysinfoPath;
    }
    return *this;
}

CSystemInfo::~CSystemInfo() {
    DeleteSysinfoFile();
}

void CSystemInfo::DeleteSysinfoFile() {
    if (!m_sysinfoPath.empty())
        unlink(m_sysinfoPath.c_str());
    m_sysinfoPath.clear();
}

int CSystemInfo::Find(const std::string& name) const {
    // Names are compared exactly, case included, so "operating system" does not find "Operating
    // System".
    auto it = std::find(m_names.begin(), m_names.end(), name);
    return it == m_names.end() ? -1 : static_cast<int>(it - m_names.begin());
}

std::string CSystemInfo::GetValue(const std::string& name) const {
    int index = Find(name);
    if (index < 0)
        throw CSystemInfoException(1);
    return m_values[static_cast<std::size_t>(index)];
}

std::string CSystemInfo::GetName(int index) const {
    if (index < 0 || index >= GetCount())
        throw CSystemInfoException(2);
    return m_names[static_cast<std::size_t>(index)];
}

std::string CSystemInfo::GetValueAt(int index) const {
    if (index < 0 || index >= GetCount())
        throw CSystemInfoException(2);
    return m_values[static_cast<std::size_t>(index)];
}

void CSystemInfo::Set(const std::string& name, const std::string& value) {
    int index = Find(name);
    if (index >= 0) {
        m_values[static_cast<std::size_t>(index)] = value;
        return;
    }
    m_names.push_back(name);
    m_values.push_back(value);
}

bool CSystemInfo::Collect() {
    return AddOperatingSystem();
}

bool CSystemInfo::AddOperatingSystem() {
    std::optional<std::string> text = CurrentOsText();
    if (!text)
        return false;
    Set("Operating System", *text);
    return true;
}

bool CSystemInfo::WriteSysinfoFile() {
    DeleteSysinfoFile();
    std::string path;
    int fd = CreateUniqueTempFile(path, "sysinfo", "txt");
    if (fd < 0)
        return true;
    m_sysinfoPath = path;
    for (std::size_t i = 0; i < m_names.size(); ++i) {
        std::string name = m_names[i];
        // Only the written copy of the name is lowered; the stored name keeps its case. For
        // example, "Operating System" is written as "operating system: value" with a CR LF ending.
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // Each line passes through the shared buffer, which cuts it at 1024 characters.
        BufferedPrintf(fd, "%s: %s\r\n", name.c_str(), m_values[i].c_str());
    }
    // The buffer is process-wide, so it must be emptied into this file before the descriptor
    // closes.
    FlushPrintfBuffer(fd);
    close(fd);
    return true;
}
