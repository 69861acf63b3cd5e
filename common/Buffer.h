#pragma once
// CBuffer: the growable byte buffer that carries raw bytes through the suite (setting values, head
// service texts, web replies, enciphered data). It starts at 4096 bytes and doubles when appended
// to; appends stop at 8,388,608 bytes while an explicit Grow reaches 10,240,000. Out of memory and
// malformed hex throw the message text itself (const char*); every other failure is FALSE.

#include "platform/WinTypes.h"

#include <string>

class CBuffer {
public:
    static constexpr int kInitialCapacity = 4096;
    static constexpr int kMaxCapacity = 10240000;
    // Bit 0 of the flags: wipe the block with zeros before it is released.
    static constexpr DWORD kWipe = 1;

    explicit CBuffer(DWORD flags = 0);
    CBuffer(const CBuffer& other);
    virtual ~CBuffer();

    BOOL Append(const void* data, int count);
    BOOL Append(const CBuffer& other);
    BOOL Append(const std::string& text);
    // n == -1 doubles the capacity; a size below the length cuts the length.
    BOOL Grow(int n);
    BOOL SetLength(int n);
    int GetLength() const { return m_length; }
    int GetCapacity() const { return m_capacity; }
    BYTE* GetData() { return m_data; }
    const BYTE* GetData() const { return m_data; }
    BOOL Erase(int pos, int count);
    void Reset();
    BOOL Relocate();
    CBuffer& operator=(const CBuffer& other);
    bool operator==(const CBuffer& other) const;
    bool operator!=(const CBuffer& other) const { return !(*this == other); }
    void ResetPosition() { m_position = 0; }
    void SetFlags(DWORD flags) { m_flags = flags; }
    DWORD GetFlags() const { return m_flags; }

    BOOL LoadFile(const std::string& path);
    // The bytes up to the first zero byte (or all of them).
    std::string GetString() const;
    // The value of the first "name=" found anywhere in the text, up to the next "&".
    BOOL GetValue(const std::string& name, std::string& value) const;

    BOOL Hex2Char();
    // Upper-case digits only; a character outside 0-9A-F ends the pair.
    static BYTE HexDigitValue(const char* pair);
    BOOL Char2Hex();
    static void ByteToHex(BYTE b, char* pair);

    // Blowfish ECB over the buffer padded with zeros to a multiple of 8 (big-endian block words).
    BOOL Encrypt(const std::string& key);
    BOOL Decrypt(const std::string& key);

    // Folds two-byte UTF-8 into single Latin-1 bytes, no-break space into a blank.
    BOOL Utf8ToLatin1();

private:
    void Release(BYTE* block, int capacity) const;
    BOOL Cipher(const std::string& key, bool encrypt);

    int m_length = 0;
    int m_capacity = 0;
    BYTE* m_data = nullptr;
    int m_position = 0;
    DWORD m_flags = 0;
};
