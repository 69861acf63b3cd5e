#pragma once
// The byte stream the schedules are stored in, kept in memory, in the framework's archive forms:
// little-endian numbers; a date value as an int32 status and the 8-byte double; a string as its
// length (one byte below 255, else 0xFF and a uint16 below 0xFFFE, else 0xFF, 0xFFFF and a uint32)
// and its single-byte characters; a count as a uint16 below 0xFFFF, else 0xFFFF and a uint32.
//
// Reading past the end, or a length or count that cannot fit in the bytes left, throws
// CArchiveException: damaged input never makes the reader allocate more than it carries.

#include "platform/WinTypes.h"
#include "common/OleDateTime.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

class CArchiveException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CArchive {
public:
    // An archive that stores into an empty stream.
    CArchive() = default;
    // An archive that loads from the bytes.
    explicit CArchive(std::string bytes) : m_loading(true), m_bytes(std::move(bytes)) {}

    bool IsStoring() const { return !m_loading; }
    bool IsLoading() const { return m_loading; }
    // What was stored (or the bytes being loaded).
    const std::string& GetBytes() const { return m_bytes; }
    std::size_t GetRemaining() const { return m_bytes.size() - m_position; }

    // The format version of the records, set by whoever reads or writes the version text.
    void SetSchema(UINT schema) { m_schema = schema; }
    UINT GetSchema() const { return m_schema; }

    // One field in either direction: written when storing, replaced when loading.
    void Exchange(short& value); // uint16
    void Exchange(int& value);   // int32
    void Exchange(std::string& text);
    void Exchange(COleDateTime& value);

    void WriteWord(WORD value);
    void WriteDWord(DWORD value);
    void WriteDouble(double value);
    void WriteString(const std::string& text);
    void WriteDate(const COleDateTime& value);
    void WriteCount(DWORD count);

    WORD ReadWord();
    DWORD ReadDWord();
    double ReadDouble();
    // A string announced as 16-bit characters comes back with each character as one byte (a
    // character above 0xFF becomes "?").
    std::string ReadString();
    COleDateTime ReadDate();
    // A count of items of at least minBytesEach bytes each.
    DWORD ReadCount(std::size_t minBytesEach);
    // Throws unless count items of at least minBytesEach bytes each fit in what is left.
    void CheckFits(std::uint64_t count, std::size_t minBytesEach) const;

private:
    void WriteBytes(std::uint64_t value, int size);
    std::uint64_t ReadBytes(int size);

    bool m_loading = false;
    std::string m_bytes;
    std::size_t m_position = 0;
    UINT m_schema = 0;
};
