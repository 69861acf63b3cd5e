/*
 * Exercises CBuffer, a growable byte block: its growth limits, appends whose source lies inside
 * the block itself, editing and comparison, name=value lookup, hex conversion, Blowfish ECB
 * encryption, UTF-8 folding and file loading. Every test builds buffers through Make and reads
 * them back through Bytes, so each check sees the exact length with zero bytes included. Several
 * checks confirm that a refused operation leaves the length and contents as they were.
 */
#include "common/Buffer.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

namespace {

// Copies GetLength bytes instead of stopping at a zero byte, so embedded zeros take part in every
// comparison.
std::string Bytes(const CBuffer& b) {
    return std::string(reinterpret_cast<const char*>(b.GetData()), b.GetLength());
}

CBuffer Make(const std::string& bytes) {
    CBuffer b;
    b.Append(bytes.data(), static_cast<int>(bytes.size()));
    return b;
}

// Char2Hex and Hex2Char convert in place; these wrappers turn them into functions from string to
// string.
std::string Hex(const std::string& bytes) {
    CBuffer b = Make(bytes);
    b.Char2Hex();
    return Bytes(b);
}

std::string Unhex(const std::string& text) {
    CBuffer b = Make(text);
    b.Hex2Char();
    return Bytes(b);
}

} // namespace

TEST(Buffer, GrowthDoublesOnAppendAndStopsAtTheCaps) {
    CBuffer b;
    // A new buffer starts at 4096 bytes, and 4097 bytes need one doubling, to 8192. An append of
    // zero bytes reports failure.
    EXPECT_EQ(b.GetCapacity(), 4096);
    std::string chunk(4097, 'a');
    ASSERT_TRUE(b.Append(chunk.data(), 4097));
    EXPECT_EQ(b.GetCapacity(), 8192);
    EXPECT_FALSE(b.Append(chunk.data(), 0));

    // Appends stop at 8,388,608 bytes and leave the contents as they were.
    std::string big(8388608 - 4097, 'b');
    // 4097 plus 8388608 - 4097 lands exactly on the 8,388,608-byte append limit, so the next
    // single byte is refused and the last 'b' stays in place.
    ASSERT_TRUE(b.Append(big.data(), static_cast<int>(big.size())));
    EXPECT_EQ(b.GetCapacity(), 8388608);
    EXPECT_FALSE(b.Append("c", 1));
    EXPECT_EQ(b.GetLength(), 8388608);
    EXPECT_EQ(b.GetData()[8388607], 'b');

    // Grow goes past the append limit, up to 10240000 bytes. One byte more, or zero, is refused
    // and leaves the capacity where it was.
    EXPECT_TRUE(b.Grow(10240000));
    EXPECT_FALSE(b.Grow(10240001));
    EXPECT_FALSE(b.Grow(0));
    EXPECT_EQ(b.GetCapacity(), 10240000);

    // A size below the length cuts the length and keeps the block.
    EXPECT_TRUE(b.Grow(10));
    EXPECT_EQ(b.GetLength(), 10);
    EXPECT_EQ(b.GetCapacity(), 10240000);
}

TEST(Buffer, AppendingItselfSurvivesTheBlockMoving) {
    struct Case {
        int length;
        DWORD flags;
    } cases[] = {{3000, 0}, {3000, CBuffer::kWipe}, {4096, 0}, {100000, 0}, {100000, CBuffer::kWipe}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string bytes(static_cast<std::size_t>(c.length), '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(i * 7);
        // With 3000 bytes, the first self-append needs 6000 bytes, more than 4096, so the block
        // moves while the source pointer still points into it. 4096 fits exactly after one
        // doubling, and 100000 outgrows the block at once. Each size runs both with and without
        // kWipe.
        CBuffer b(c.flags);
        ASSERT_TRUE(b.Append(bytes.data(), c.length));
        ASSERT_TRUE(b.Append(b)); // the source is the block that grows
        EXPECT_EQ(Bytes(b), bytes + bytes);
        // A part of itself, from the middle.
        ASSERT_TRUE(b.Append(b.GetData() + c.length / 2, c.length));
        EXPECT_EQ(Bytes(b).substr(2 * static_cast<std::size_t>(c.length)),
                  (bytes + bytes)
                      .substr(static_cast<std::size_t>(c.length) / 2, static_cast<std::size_t>(c.length)));
    }
}

TEST(Buffer, EditingAndComparing) {
    CBuffer b = Make("abcdef");
    // A count that runs past the end is cut to the end. A start at or past the length, or a
    // negative start, is refused.
    EXPECT_TRUE(b.Erase(5, 10));
    EXPECT_EQ(Bytes(b), "abcde");
    EXPECT_FALSE(b.Erase(5, 1));
    EXPECT_FALSE(b.Erase(-1, 1));
    EXPECT_TRUE(b.Erase(1, 2));
    EXPECT_EQ(Bytes(b), "ade");
    // 5000 is above the 4096-byte capacity, so it is refused; SetLength only moves the length
    // within the block.
    EXPECT_FALSE(b.SetLength(5000));
    EXPECT_TRUE(b.SetLength(1));

    CBuffer copy(b);
    EXPECT_TRUE(copy == b);
    copy.Append("x", 1);
    EXPECT_TRUE(copy != b);
    copy = b;
    EXPECT_EQ(Bytes(copy), "a");

    CBuffer wiping(CBuffer::kWipe);
    std::string chunk(5000, 's');
    wiping.Append(chunk.data(), 5000);
    // Reset on a kWipe buffer returns to the initial 4096-byte block, even though 5000 bytes had
    // grown it.
    wiping.Reset();
    EXPECT_EQ(wiping.GetLength(), 0);
    EXPECT_EQ(wiping.GetCapacity(), 4096);
    EXPECT_TRUE(wiping.Relocate());

    // GetString ends at the first zero byte.
    EXPECT_EQ(Make(std::string("ab\0cd", 5)).GetString(), "ab");
}

TEST(Buffer, ValueLookupFindsTheFirstNameAnywhere) {
    struct Case {
        const char* text;
        const char* name;
        bool found;
        const char* value;
    } cases[] = {
        {"UserID=7&ID=3", "ID", true, "7"}, // the lookup matches inside a longer name, on purpose
        {"UserID=7&ID=3", "Port", false, ""}, {"a=1&b=", "b", true, ""},
        {"a=1&b=2&c=3", "b", true, "2"},      {"result=ok&x=1", "", true, "ok"},
    };
    for (const auto& c : cases) {
        std::string value = "stale";
        // The name is searched as a plain substring, so "ID" first matches inside "UserID". An
        // absent name returns FALSE and clears the output instead of leaving "stale". An empty
        // name takes the value after the first '='.
        EXPECT_EQ(Make(c.text).GetValue(c.name, value), c.found ? TRUE : FALSE) << c.text << " " << c.name;
        EXPECT_EQ(value, c.value) << c.text << " " << c.name;
    }
    std::string value;
    EXPECT_FALSE(Make(std::string("a=1\0b=2", 7)).GetValue("b", value)); // the text ends at a zero byte
}

TEST(Buffer, HexConversion) {
    // Output digits are upper-case. On input, lower-case letters count as zero, so "ab" becomes a
    // zero byte.
    EXPECT_EQ(Hex(std::string("\x00\xAB", 2)), "00AB");
    EXPECT_EQ(Unhex("00AB"), std::string("\x00\xAB", 2));
    EXPECT_EQ(Unhex("00ab"), std::string("\x00\x00", 2)); // upper-case digits only
    // Only the leading character counts: "1g" gives 1 and "g1" gives 0.
    EXPECT_EQ(CBuffer::HexDigitValue("1g"), 1);
    EXPECT_EQ(CBuffer::HexDigitValue("g1"), 0);
    EXPECT_EQ(Hex(""), "");

    CBuffer odd = Make("ABC");
    try {
        // An odd number of characters throws a C string, and the buffer keeps its text.
        odd.Hex2Char();
        FAIL() << "no exception";
    } catch (const char* text) {
        EXPECT_STREQ(text, "Not a Hex String in CBuffer::Hex2Char()");
    }
    EXPECT_EQ(Bytes(odd), "ABC");

    // Hex text that would not fit the append limit is refused, not half-done.
    std::string big(5 * 1024 * 1024, '\x5A');
    CBuffer large = Make(big);
    // 5 MiB of input would need 10,485,760 hex characters, which is above the 8,388,608-byte
    // limit. Char2Hex therefore returns false before changing anything.
    EXPECT_FALSE(large.Char2Hex());
    EXPECT_EQ(large.GetLength(), static_cast<int>(big.size()));
}

TEST(Buffer, BlowfishEcb) {
    struct Case {
        std::string key, plain, cipher;
    } cases[] = {
        // Published variable-key test vectors (key, plaintext FEDCBA9876543210).
        {Unhex("F0"), Unhex("FEDCBA9876543210"), "F9AD597C49DB005E"},
        {Unhex("F0E1D2C3B4A5968778695A4B3C2D1E0F"), Unhex("FEDCBA9876543210"), "93142887EE3BE15C"},
        {Unhex("0000000000000000"), Unhex("0000000000000000"), "4EF997456198DD78"},
    };
    for (const auto& c : cases) {
        // Each vector is encrypted in place and then hexed, so it can be compared with the
        // expected cipher text.
        CBuffer b = Make(c.plain);
        ASSERT_TRUE(b.Encrypt(c.key));
        b.Char2Hex();
        EXPECT_EQ(Bytes(b), c.cipher);
    }

    CBuffer five = Make("hello");
    ASSERT_TRUE(five.Encrypt("key"));
    // The five bytes are padded with zero bytes to one 8-byte block, and decryption keeps that
    // padding.
    EXPECT_EQ(five.GetLength(), 8);
    ASSERT_TRUE(five.Decrypt("key"));
    EXPECT_EQ(Bytes(five), std::string("hello\0\0\0", 8));

    CBuffer empty;
    EXPECT_TRUE(empty.Encrypt("key"));
    EXPECT_EQ(empty.GetLength(), 0);

    std::string key57(57, 'k');
    key57[56] = 'z';
    CBuffer a = Make("12345678"), b = Make("12345678");
    // Key bytes beyond the 56th are ignored. A 57-byte key that differs only in its last byte
    // therefore encrypts the same as its first 56 bytes.
    a.Encrypt(key57);
    b.Encrypt(key57.substr(0, 56));
    EXPECT_TRUE(a == b);

    CBuffer c = Make("data");
    try {
        // A key with no bytes throws instead of returning false.
        c.Encrypt("");
        FAIL() << "no exception";
    } catch (const char* text) {
        EXPECT_STREQ(text, "Incorrect key length");
    }
}

TEST(Buffer, Utf8Folding) {
    struct Case {
        std::string in, out;
        bool result;
    } cases[] = {
        {"\xC3\xA9\x41", "\xE9\x41", true}, {"\xC2\xA0", " ", true}, {"ab\xC3", "ab", true},
        {"plain", "plain", true},           {"\xC3", "", false}, // nothing left: FALSE and no stale bytes
    };
    for (const auto& c : cases) {
        CBuffer b = Make(c.in);
        // Two-byte sequences fold to one Latin-1 byte, C2 A0 becomes a plain space, and a lead
        // byte cut off at the end is dropped. The result is FALSE only when nothing remains.
        EXPECT_EQ(b.Utf8ToLatin1(), c.result ? TRUE : FALSE);
        EXPECT_EQ(Bytes(b), c.out);
    }
}

TEST(Buffer, LoadFile) {
    std::string dir = corvanta::test::DataRoot();
    std::ofstream(dir + "/empty").close();
    std::ofstream(dir + "/data", std::ios::binary) << std::string("abc\0def", 7);

    // The buffer starts with other contents, so the final check shows that a successful load
    // replaces them. A missing file and an empty file both return false.
    CBuffer b = Make("previous contents");
    EXPECT_FALSE(b.LoadFile(dir + "/missing"));
    EXPECT_FALSE(b.LoadFile(dir + "/empty"));
    ASSERT_TRUE(b.LoadFile(dir + "/data"));
    EXPECT_EQ(Bytes(b), std::string("abc\0def", 7));
}
