/*
 * CBuffer owns one malloc'd block: m_data holds m_capacity bytes, of which the first m_length are
 * in use. Append finds how many doublings it needs and grows once; Grow sets an exact capacity or
 * cuts the length. With kWipe set, every released block is zeroed first, which makes growth copy
 * instead of calling realloc. The hex, cipher and UTF-8 methods rewrite the content in place and
 * leave the result as the new length.
 */
#include "common/Buffer.h"

#include <nettle/blowfish.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Failure throws the given text itself, matching the class's out-of-memory convention.
BYTE* Allocate(int size, const char* failure) {
    auto* block = static_cast<BYTE*>(std::malloc(static_cast<std::size_t>(size)));
    if (!block)
        throw failure;
    return block;
}

} // namespace

CBuffer::CBuffer(DWORD flags) : m_capacity(kInitialCapacity), m_flags(flags) {
    m_data = Allocate(kInitialCapacity, "Insufficient Memory in CBuffer::CBuffer()");
}

// The copy starts with flags 0, whatever flags the other buffer has.
CBuffer::CBuffer(const CBuffer& other) : m_capacity(kInitialCapacity) {
    m_data = Allocate(kInitialCapacity, "Insufficient Memory in CBuffer::CBuffer()");
    Append(other);
}

CBuffer::~CBuffer() {
    Release(m_data, m_capacity);
}

void CBuffer::Release(BYTE* block, int capacity) const {
    if (!block)
        return;
    // Zeros the whole capacity, not just the used length, because earlier content may lie beyond
    // it.
    if (m_flags & kWipe) {
        // Keep the compiler from dropping the wipe of memory about to be freed.
        volatile BYTE* p = block;
        for (int i = 0; i < capacity; ++i)
            p[i] = 0;
    }
    std::free(block);
}

BOOL CBuffer::Append(const void* data, int count) {
    if (count < 1 || !data)
        return FALSE;
    // The doublings an append needs, decided before the block moves: one reallocation instead of one
    // per doubling. A cap that stops them leaves the buffer as it was.
    long long needed = static_cast<long long>(m_length) + count;
    int capacity = m_capacity;
    // From a length of 4000 and capacity 4096, appending 5000 needs 9000: two doublings reach
    // 16384, then one Grow. Doubling stops once capacity passes 5,120,000, so appends never exceed
    // 8,388,608.
    while (needed > capacity) {
        if (capacity > kMaxCapacity / 2)
            return FALSE;
        capacity *= 2;
    }
    // Bytes of this very buffer (an append of itself) move with the block.
    const auto* source = static_cast<const BYTE*>(data);
    // Decided before Grow, because Grow may move the block and the offset must then be reapplied
    // to the new one.
    const auto at = reinterpret_cast<std::uintptr_t>(source);
    const auto base = reinterpret_cast<std::uintptr_t>(m_data);
    const bool inside = at >= base && at < base + static_cast<std::uintptr_t>(m_capacity);
    if (capacity > m_capacity && !Grow(capacity))
        return FALSE;
    if (inside)
        source = m_data + (at - base);
    // memmove, because an append of this buffer's own bytes may overlap the destination.
    std::memmove(m_data + m_length, source, static_cast<std::size_t>(count));
    m_length += count;
    return TRUE;
}

BOOL CBuffer::Append(const CBuffer& other) {
    return Append(other.m_data, other.m_length);
}

BOOL CBuffer::Append(const std::string& text) {
    return Append(text.data(), static_cast<int>(text.size()));
}

BOOL CBuffer::Grow(int n) {
    if (n == -1)
        n = m_capacity > kMaxCapacity / 2 ? kMaxCapacity + 1 : m_capacity * 2;
    if (n < 1 || n > kMaxCapacity)
        return FALSE;
    if (n > m_capacity) {
        BYTE* block = nullptr;
        if (m_flags & kWipe) {
            // The old block must be wiped, so it cannot be handed to realloc.
            block = Allocate(n, "Insufficient Memory in CBuffer::Grow()");
            std::memcpy(block, m_data, static_cast<std::size_t>(m_length));
            Release(m_data, m_capacity);
        } else {
            // realloc grows large blocks in place or remaps their pages (mremap): no copy, no page
            // faulted twice. On failure the old block stays as it was.
            block = static_cast<BYTE*>(std::realloc(m_data, static_cast<std::size_t>(n)));
            if (!block)
                throw "Insufficient Memory in CBuffer::Grow()";
        }
        m_data = block;
        m_capacity = n;
    } else if (n < m_length) {
        // Capacity stays; only the length is cut.
        m_length = n;
    }
    return TRUE;
}

BOOL CBuffer::SetLength(int n) {
    // Bytes between the old and new length are not cleared.
    if (n < 0 || n > m_capacity)
        return FALSE;
    m_length = n;
    return TRUE;
}

BOOL CBuffer::Erase(int pos, int count) {
    if (pos < 0 || pos >= m_length || count < 0)
        return FALSE;
    // The count is clipped to the tail: length 10, pos 7, count 5 removes 3.
    int removed = count < m_length - pos ? count : m_length - pos;
    std::memmove(m_data + pos, m_data + pos + removed, static_cast<std::size_t>(m_length - pos - removed));
    m_length -= removed;
    return TRUE;
}

void CBuffer::Reset() {
    m_position = 0;
    if (m_flags & kWipe) {
        // Allocating before releasing means an out-of-memory throw leaves the old block in place.
        // Without kWipe the capacity is kept.
        BYTE* block = Allocate(kInitialCapacity, "Insufficient Memory in CBuffer::Reset()");
        Release(m_data, m_capacity);
        m_data = block;
        m_capacity = kInitialCapacity;
    }
    m_length = 0;
}

BOOL CBuffer::Relocate() {
    // Copies the whole capacity into a fresh block, so any pointer into the old block no longer
    // points into this buffer.
    BYTE* block = Allocate(m_capacity, "Insufficient Memory in CBuffer::Relocate()");
    std::memcpy(block, m_data, static_cast<std::size_t>(m_capacity));
    Release(m_data, m_capacity);
    m_data = block;
    return TRUE;
}

CBuffer& CBuffer::operator=(const CBuffer& other) {
    if (this != &other) {
        // Reset keeps this buffer's own flags.
        Reset();
        Append(other);
    }
    return *this;
}

bool CBuffer::operator==(const CBuffer& other) const {
    // Capacity and flags play no part in equality.
    return m_length == other.m_length &&
           (m_length == 0 || std::memcmp(m_data, other.m_data, static_cast<std::size_t>(m_length)) == 0);
}

BOOL CBuffer::LoadFile(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return FALSE;
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        size = std::ftell(file);
    std::rewind(file);
    // An ftell failure leaves size at -1, and an empty file is refused too.
    if (size < 1 || size > kMaxCapacity || !Grow(static_cast<int>(size))) {
        std::fclose(file);
        return FALSE;
    }
    std::size_t read = std::fread(m_data, 1, static_cast<std::size_t>(size), file);
    std::fclose(file);
    // A short read keeps the bytes read but reports FALSE.
    m_length = static_cast<int>(read);
    return read == static_cast<std::size_t>(size) ? TRUE : FALSE;
}

std::string CBuffer::GetString() const {
    const auto* end = static_cast<const BYTE*>(std::memchr(m_data, 0, static_cast<std::size_t>(m_length)));
    std::size_t n = end ? static_cast<std::size_t>(end - m_data) : static_cast<std::size_t>(m_length);
    try {
        return std::string(reinterpret_cast<const char*>(m_data), n);
    } catch (const std::bad_alloc&) {
        throw "Insufficient Memory in CBuffer::GetString()";
    }
}

BOOL CBuffer::GetValue(const std::string& name, std::string& value) const {
    value.clear();
    std::string text = GetString();
    // A plain text search: name "id" also matches the end of "pid=5".
    auto at = text.find(name + "=");
    if (at == std::string::npos)
        return FALSE;
    auto start = at + name.size() + 1;
    auto end = text.find('&', start);
    value = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    return TRUE;
}

BYTE CBuffer::HexDigitValue(const char* pair) {
    int value = 0;
    for (int i = 0; i < 2; ++i) {
        char c = pair[i];
        int digit;
        // "4G" gives 4 and "G4" gives 0, since the first bad character ends the pair.
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        value = value * 16 + digit;
    }
    return static_cast<BYTE>(value);
}

BOOL CBuffer::Hex2Char() {
    if (m_length % 2)
        throw "Not a Hex String in CBuffer::Hex2Char()";
    int n = m_length / 2;
    // Byte i is read from positions 2i and 2i+1, which are never behind i, so nothing unread is
    // overwritten.
    for (int i = 0; i < n; ++i)
        m_data[i] = HexDigitValue(reinterpret_cast<const char*>(m_data) + 2 * i);
    m_length = n;
    return TRUE;
}

void CBuffer::ByteToHex(BYTE b, char* pair) {
    static const char digits[] = "0123456789ABCDEF";
    // 0xA7 becomes 'A', '7'.
    pair[0] = digits[b >> 4];
    pair[1] = digits[b & 15];
}

BOOL CBuffer::Char2Hex() {
    if (m_length == 0)
        return TRUE;
    // The hex text must fit the append limit; otherwise keep the bytes rather than lose them.
    long long needed = 2LL * m_length;
    int capacity = m_capacity;
    // The same cap as Append, checked before Reset so a refusal keeps the original bytes.
    while (capacity < needed && capacity <= kMaxCapacity / 2)
        capacity *= 2;
    if (capacity < needed)
        return FALSE;
    // Built aside because the text is twice as long as the bytes it comes from.
    std::string text;
    try {
        text.resize(static_cast<std::size_t>(needed));
    } catch (const std::bad_alloc&) {
        throw "Insufficient Memory in CBuffer::Char2Hex()";
    }
    for (int i = 0; i < m_length; ++i)
        ByteToHex(m_data[i], &text[2 * static_cast<std::size_t>(i)]);
    Reset();
    return Append(text);
}

BOOL CBuffer::Cipher(const std::string& key, bool encrypt) {
    if (m_length == 0)
        return TRUE;
    // nettle divides by the key length: an empty key must never reach it.
    if (key.empty())
        throw "Incorrect key length";
    static const BYTE zeros[8] = {};
    // A length of 13 gets 3 zero bytes, making 16. Decrypt leaves the padding in the length.
    if (m_length % 8 && !Append(zeros, 8 - m_length % 8))
        return FALSE;
    blowfish_ctx ctx;
    // Longer keys are cut to 56 bytes, the Blowfish maximum.
    std::size_t keyLength = key.size() < 56 ? key.size() : 56;
    // The weak-key answer does not matter here: the cipher state is set up either way.
    blowfish_set_key(&ctx, keyLength, reinterpret_cast<const uint8_t*>(key.data()));
    if (encrypt)
        blowfish_encrypt(&ctx, static_cast<std::size_t>(m_length), m_data, m_data);
    else
        blowfish_decrypt(&ctx, static_cast<std::size_t>(m_length), m_data, m_data);
    // The key schedule is cleared once the buffer is done.
    std::memset(&ctx, 0, sizeof ctx);
    return TRUE;
}

BOOL CBuffer::Encrypt(const std::string& key) {
    return Cipher(key, true);
}

BOOL CBuffer::Decrypt(const std::string& key) {
    return Cipher(key, false);
}

BOOL CBuffer::Utf8ToLatin1() {
    int out = 0;
    for (int in = 0; in < m_length; ++in) {
        BYTE b = m_data[in];
        // A lead byte and its follower merge: C3 A9 gives 0xE9. A byte from 0x80 to 0xBF on its
        // own is kept as it is.
        if (b >= 0xC0) {
            if (in + 1 >= m_length)
                break; // a lead byte at the end is dropped
            b = static_cast<BYTE>(((b & 0x03) << 6) | (m_data[in + 1] & 0x3F));
            ++in;
        }
        // C2 A0 folds to 0xA0 and is written as a blank.
        m_data[out++] = b == 0xA0 ? 0x20 : b;
    }
    if (out == 0) {
        // Nothing left: say so, and leave no stale bytes behind.
        m_length = 0;
        return FALSE;
    }
    // out never exceeds the capacity, so Grow only cuts the length to out.
    return Grow(out);
}
