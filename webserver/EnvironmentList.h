#pragma once
// The environment toolkit of the page bridge: a sorted list of "name=value" entries that makes a
// process environment block, and two helpers for blocks held as text and for header names. The
// bridge builds each page's environment with CEnvironmentList; the helpers have no caller.

#include "platform/WinTypes.h"

#include <memory>
#include <string>
#include <vector>

// Appends name, "=", value and 0x07 (the end of each entry of a block held as text).
void AppendEnvironmentEntry(std::string& block, const std::string& name, const std::string& value);
// Upper-cases the name, turns every "-" into "_" and puts "HTTP_" in front ("user-agent" gives
// HTTP_USER_AGENT).
void HeaderToVariableName(std::string& name);

class CEnvironmentList {
public:
    // Inserts "name=value" before the first entry that compares greater ignoring case (whole
    // entries compare), or at the end, and adds the entry's length plus 1 to the block size. TRUE.
    BOOL Add(const std::string& name, const std::string& value);
    // The entries in list order, each followed by a zero byte, and one more zero byte at the end:
    // exactly GetSize() bytes.
    std::unique_ptr<char[]> MakeBlock() const;
    std::size_t GetSize() const { return m_size; }
    const std::vector<std::string>& Entries() const { return m_entries; }

private:
    std::vector<std::string> m_entries;
    std::size_t m_size = 2;
};
