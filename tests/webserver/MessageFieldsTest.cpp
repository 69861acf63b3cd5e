// Messages of 0x01-separated fields with the marker and the kind name.

#include "webserver/MessageFields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Zero-filled array of kMsgCapacity bytes, so text written by the Msg functions stays terminated;
// the constructor copies the bytes of s without a terminator and relies on that zero fill.
struct Buffer {
    char text[kMsgCapacity] = {};
    explicit Buffer(const std::string& s = "") { std::memcpy(text, s.data(), s.size()); }
    // Reads only up to the first zero byte, so the 0x01 separators are kept but anything after a
    // terminator is not.
    std::string str() const { return text; }
};

// Round trip: fields are appended in order, then the marker and its separator go in front; reading
// strips those and the kind name, then hands the payload back one field at a time.
TEST(MessageFields, BuildAndReadALoginMessage) {
    Buffer message, field;
    MsgAppendField(message.text, "cli_login");
    MsgAppendField(message.text, "A");
    MsgAppendField(message.text, "B");
    MsgAddMarker(message.text);
    EXPECT_EQ(message.str(), std::string(kMsgMarker) + "\x01"
                                                       "cli_login\x01"
                                                       "A\x01"
                                                       "B");
    // With its 0x01 separator the marker takes 29 characters, which the marker limit test in
    // AppendingAndItsLimit relies on.
    EXPECT_EQ(std::strlen(kMsgMarker), 28u);

    // The kind name is consumed along with the marker, so only "A\x01B" is left in place.
    EXPECT_EQ(MsgCheckMarker(message.text, field.text), kMsgCliLogin);
    EXPECT_EQ(message.str(), "A\x01"
                             "B");
    // TRUE means another field follows; the last field is still copied out but returns FALSE and
    // leaves the message empty.
    EXPECT_TRUE(MsgNextField(message.text, field.text));
    EXPECT_EQ(field.str(), "A");
    EXPECT_FALSE(MsgNextField(message.text, field.text));
    EXPECT_EQ(field.str(), "B");
    EXPECT_EQ(message.str(), "");
    EXPECT_FALSE(MsgNextField(message.text, field.text)); // empty: an empty field
    EXPECT_EQ(field.str(), "");
}

// Names must match exactly, with no case folding or trimming; anything else gives 0.
TEST(MessageFields, Kinds) {
    const struct {
        const char* name;
        int kind;
    } cases[] = {{"vrel_login", 1},
                 {"vrel_reg", 2},
                 {"vrel_reqpos", 12},
                 {"vrel_users", 16},
                 {"cli_login", 32},
                 {"cli_pos", 64},
                 {"cli_reqpos", 192},
                 {"vrel_reset_reg", 256},
                 {"CLI_LOGIN", 0},
                 {"cli_login ", 0},
                 {"", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(MsgKindFromName(c.name), c.kind) << c.name;
}

// A kind is returned only when the marker, a 0x01, the name and a further 0x01 all appear in that
// order.
TEST(MessageFields, MarkerChecks) {
    const std::string marker = kMsgMarker;
    const struct {
        std::string message;
        int kind;
    } cases[] = {
        {marker + "\x01"
                  "vrel_users\x01"
                  "x",
         16},
        {marker + "\x01"
                  "vrel_users\x01",
         16},
        {marker + "\x01"
                  "vrel_users",
         0},                            // the kind name must be followed by 0x01
        {marker + "vrel_users\x01", 0}, // no 0x01 after the marker
        {"#\x01"
         "vrel_users\x01",
         0}, // not the marker
        {"", 0},
    };
    for (const auto& c : cases) {
        Buffer message(c.message), field;
        EXPECT_EQ(MsgCheckMarker(message.text, field.text), c.kind) << c.message;
    }
}

// A message holds at most 1023 characters: 1020 plus the separator and "yz" is 1023, and one more
// lone 0x01 would make 1024, so it is refused whole.
TEST(MessageFields, AppendingAndItsLimit) {
    Buffer message("a");
    MsgAppendField(message.text, "");
    EXPECT_EQ(message.str(), "a\x01"); // an empty field: a lone 0x01

    const std::string full(1020, 'x');
    Buffer nearly(full);
    MsgAppendField(nearly.text, "yz"); // 1023 characters: fits
    EXPECT_EQ(nearly.str().size(), 1023u);
    MsgAppendField(nearly.text, ""); // would pass 1023: nothing changes
    EXPECT_EQ(nearly.str().size(), 1023u);

    // Adding the marker puts 29 characters in front: 994 + 29 = 1023 fits, while 995 + 29 = 1024
    // leaves the text unchanged.
    Buffer marked(std::string(1023 - 29, 'm'));
    MsgAddMarker(marked.text);
    EXPECT_EQ(marked.str().size(), 1023u);
    Buffer over(std::string(1023 - 28, 'm'));
    MsgAddMarker(over.text);
    EXPECT_EQ(over.str(), std::string(1023 - 28, 'm'));
}

// Modes 0 and 1 copy only when the length is below the capacity; a failure leaves the destination
// as it was.
TEST(MessageFields, BoundedCopy) {
    const struct {
        const char* text;
        std::size_t capacity;
        int mode;
        const char* before; // the destination's text before
        BOOL result;
        const char* after;
    } cases[] = {
        {"abc", 8, 0, "", TRUE, "abc"},
        {"abc", 8, 1, "zzzzzz", TRUE, "abc"},
        {"abc", 4, 0, "", TRUE, "abc"},
        {"abcd", 4, 0, "zz", FALSE, "zz"}, // exactly the capacity: no room for the zero
        {"abcde", 4, 0, "zz", FALSE, "zz"},
        {"abc", 8, 2, "zz", TRUE, "zz"}, // other modes copy nothing
        {"abc", 8, 2, "", TRUE, ""},
    };
    for (const auto& c : cases) {
        // Filled with 'q' so that any write past the capacity shows up in the final check.
        char destination[16];
        std::memset(destination, 'q', sizeof destination);
        std::strcpy(destination, c.before);
        EXPECT_EQ(MsgCopyBounded(c.text, destination, c.capacity, c.mode), c.result)
            << c.text << " " << c.capacity;
        EXPECT_STREQ(destination, c.after) << c.text << " " << c.capacity;
        if (c.before[0] == '\0' && c.result) { // an empty destination is cleared to its capacity
            for (std::size_t i = std::strlen(c.after); i < c.capacity; ++i)
                EXPECT_EQ(destination[i], '\0') << c.text << " at " << i;
        }
        EXPECT_EQ(destination[c.capacity + 1], 'q'); // never past the capacity
    }
}

} // namespace
