/*
 * Encodes values into one in-memory string and decodes them back out, little-endian. Loading reads
 * advance m_position. Each Read method first lets CheckFits confirm the bytes left can hold what
 * follows, and throws CArchiveException otherwise. Exchange picks a direction with IsStoring, so
 * one routine saves and loads a record if it names the fields in the same order both times.
 */
#include "common/Archive.h"

#include <bit>

// Lowest byte first: 0x1234 with size 2 is written as 34 12.
void CArchive::WriteBytes(std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i)
        m_bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::uint64_t CArchive::ReadBytes(int size) {
    // One item of size bytes must remain before any byte is read.
    CheckFits(1, static_cast<std::size_t>(size));
    std::uint64_t value = 0;
    for (int i = 0; i < size; ++i)
        value |= std::uint64_t{static_cast<unsigned char>(m_bytes[m_position++])} << (8 * i);
    return value;
}

// Divides rather than multiplying count by minBytesEach, so a huge count cannot overflow: with 7
// bytes left at 2 bytes each, 3 items fit and 4 throw.
void CArchive::CheckFits(std::uint64_t count, std::size_t minBytesEach) const {
    if (minBytesEach == 0)
        minBytesEach = 1;
    if (count > GetRemaining() / minBytesEach)
        throw CArchiveException("The stored data ends early.");
}

void CArchive::WriteWord(WORD value) {
    WriteBytes(value, 2);
}

void CArchive::WriteDWord(DWORD value) {
    WriteBytes(value, 4);
}

void CArchive::WriteDouble(double value) {
    WriteBytes(std::bit_cast<std::uint64_t>(value), 8);
}

void CArchive::WriteString(const std::string& text) {
    const std::size_t length = text.size();
    // Lengths 0xFFFE and 0xFFFF cannot go in the word, because the reader takes those words as the
    // 16-bit marker and the escape to a uint32. A length of 300 is written FF 2C 01.
    if (length < 0xFF) {
        WriteBytes(length, 1);
    } else {
        WriteBytes(0xFF, 1);
        if (length < 0xFFFE) {
            WriteWord(static_cast<WORD>(length));
        } else {
            WriteWord(0xFFFF);
            WriteDWord(static_cast<DWORD>(length));
        }
    }
    m_bytes.append(text);
}

void CArchive::WriteDate(const COleDateTime& value) {
    WriteDWord(static_cast<DWORD>(value.GetStatus()));
    WriteDouble(static_cast<DATE>(value));
}

void CArchive::WriteCount(DWORD count) {
    // 0xFFFF itself needs the long form, because a word of 0xFFFF tells the reader that a uint32
    // follows.
    if (count < 0xFFFF) {
        WriteWord(static_cast<WORD>(count));
    } else {
        WriteWord(0xFFFF);
        WriteDWord(count);
    }
}

WORD CArchive::ReadWord() {
    return static_cast<WORD>(ReadBytes(2));
}

DWORD CArchive::ReadDWord() {
    return static_cast<DWORD>(ReadBytes(4));
}

double CArchive::ReadDouble() {
    return std::bit_cast<double>(ReadBytes(8));
}

std::string CArchive::ReadString() {
    bool wide = false;
    std::uint64_t length = 0;
    // Loops again only after the first 0xFFFE marker: FF FE FF 03 reads as three 16-bit
    // characters.
    for (;;) {
        length = ReadBytes(1);
        if (length < 0xFF)
            break;
        length = ReadWord();
        if (length == 0xFFFE && !wide) {
            // Marks 16-bit characters; the length follows again.
            wide = true;
            continue;
        }
        if (length == 0xFFFF)
            length = ReadDWord();
        break;
    }
    const std::size_t charSize = wide ? 2 : 1;
    // Checked with the character size, so 16-bit text needs twice its length in bytes left.
    CheckFits(length, charSize);
    std::string text;
    if (!wide) {
        text = m_bytes.substr(m_position, static_cast<std::size_t>(length));
        m_position += static_cast<std::size_t>(length);
        return text;
    }
    text.reserve(static_cast<std::size_t>(length));
    for (std::uint64_t i = 0; i < length; ++i) {
        const WORD c = ReadWord();
        text.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
    }
    return text;
}

COleDateTime CArchive::ReadDate() {
    const DWORD status = ReadDWord();
    COleDateTime value(ReadDouble());
    // The constructor already marks a value outside the calendar invalid; a stored invalid or null
    // status holds whatever the value is. An unknown status counts as invalid.
    if (status == COleDateTime::null)
        value.SetStatus(COleDateTime::null);
    else if (status != COleDateTime::valid)
        value.SetStatus(COleDateTime::invalid);
    return value;
}

DWORD CArchive::ReadCount(std::size_t minBytesEach) {
    // A count whose items cannot fit in the bytes left throws, so a caller that sizes a container
    // by it never allocates beyond what the stream holds.
    DWORD count = ReadWord();
    if (count == 0xFFFF)
        count = ReadDWord();
    CheckFits(count, minBytesEach);
    return count;
}

void CArchive::Exchange(short& value) {
    // The cast through WORD keeps the bit pattern, so -1 is stored as FF FF and read back as -1.
    if (IsStoring())
        WriteWord(static_cast<WORD>(value));
    else
        value = static_cast<short>(ReadWord());
}

void CArchive::Exchange(int& value) {
    if (IsStoring())
        WriteDWord(static_cast<DWORD>(value));
    else
        value = static_cast<int>(ReadDWord());
}

void CArchive::Exchange(std::string& text) {
    if (IsStoring())
        WriteString(text);
    else
        text = ReadString();
}

void CArchive::Exchange(COleDateTime& value) {
    if (IsStoring())
        WriteDate(value);
    else
        value = ReadDate();
}
