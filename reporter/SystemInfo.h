#pragma once
// CSystemInfo: the report's named text items in the order they were first set ("Application",
// "Application Version", "Operating System", the contact fields, "Event Type", "Comments"), and the
// items file (sysinfo_<n>.txt, one "name: value" line per item, the name in lower case) that goes
// into the preview archive. Copies share nothing but the file's path; destroying the object or any
// copy deletes the items file.

#include <exception>
#include <string>
#include <vector>

// Code 1: no item of that name; 2: index out of range.
class CSystemInfoException : public std::exception {
public:
    explicit CSystemInfoException(int code) : m_code(code) {}
    int GetCode() const { return m_code; }
    const char* what() const noexcept override { return m_code == 1 ? "no such item" : "index out of range"; }

private:
    int m_code = 0;
};

class CSystemInfo {
public:
    CSystemInfo() = default;
    CSystemInfo(const CSystemInfo& other) = default;
    CSystemInfo& operator=(const CSystemInfo& other);
    ~CSystemInfo();

    // The first index with that exact name, or -1.
    int Find(const std::string& name) const;
    // Throw CSystemInfoException (1 for a missing name, 2 for an index out of range).
    std::string GetValue(const std::string& name) const;
    std::string GetName(int index) const;
    std::string GetValueAt(int index) const;
    int GetCount() const { return static_cast<int>(m_names.size()); }
    // Replaces the value of an existing name in place; else appends the pair.
    void Set(const std::string& name, const std::string& value);

    // Adds "Operating System"; false (nothing added) when the system's version cannot be read.
    bool Collect();
    bool AddOperatingSystem();
    // Writes the items file anew; true also when no file could be created (the path stays empty).
    bool WriteSysinfoFile();
    const std::string& GetSysinfoPath() const { return m_sysinfoPath; }

private:
    void DeleteSysinfoFile();

    std::vector<std::string> m_names;
    std::vector<std::string> m_values;
    std::string m_sysinfoPath;
};
