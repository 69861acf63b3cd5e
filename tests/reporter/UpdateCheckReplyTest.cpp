#include "reporter/UpdateCheckReply.h"

#include <gtest/gtest.h>

TEST(UpdateCheckReply, ReadsProductUpdatesAndDescriptions) {
    // One update, twelve characters of description.
    UpdateCheckReply one =
        UpdateCheckReply::Read("Lumivue\n1\n2.0.0.1\nhttps://example.test/setup\n12\nFixes crash.\n");
    EXPECT_EQ(one.product, "Lumivue");
    EXPECT_EQ(one.count, 1);
    ASSERT_EQ(one.updates.size(), 1u);
    EXPECT_EQ(one.updates[0].version, "2.0.0.1");
    EXPECT_EQ(one.updates[0].url, "https://example.test/setup");
    EXPECT_EQ(one.updates[0].description, "Fixes crash.\n");

    // Blank lines are skipped and do not count; carriage returns are trimmed off the fields; a
    // description longer than the reply ends with the reply.
    UpdateCheckReply crlf =
        UpdateCheckReply::Read(" Product "
                               "\r\n\n2\r\n\n1.1\r\n\nhttps://a.test/1\r\n3\r\n\nabc\n2.0\nhttps://a.test/"
                               "2\n100\nfirst\n\nsecond\n");
    EXPECT_EQ(crlf.product, "Product");
    ASSERT_EQ(crlf.updates.size(), 2u);
    EXPECT_EQ(crlf.updates[0].version, "1.1");
    EXPECT_EQ(crlf.updates[0].description, "abc\n");
    EXPECT_EQ(crlf.updates[1].description, "first\nsecond\n");

    // L = 0 ends the reading: this and later updates are not used.
    UpdateCheckReply stop =
        UpdateCheckReply::Read("P\n2\n1.0\nhttps://a.test\n0\n2.0\nhttps://b.test\n5\nxxxxx\n");
    EXPECT_EQ(stop.count, 2);
    EXPECT_TRUE(stop.updates.empty());

    UpdateCheckReply none = UpdateCheckReply::Read("P\n0\n1.0\nhttps://a.test\n5\nxxxxx\n");
    EXPECT_EQ(none.count, 0);
    EXPECT_TRUE(none.updates.empty());
    EXPECT_TRUE(UpdateCheckReply::Read("").updates.empty());
    EXPECT_EQ(UpdateCheckReply::Read("P\nmany\n").count, 0);
}

TEST(UpdateCheckReply, ResultCodes) {
    struct Case {
        long status;
        const char* body;
        int code;
    } cases[] = {
        {200, "P\n1\n1.0\nhttps://a.test\n3\nabc\n", kUpdateAvailable},
        {200, "", kUpdateAvailable}, // an empty body counts as an update too
        {200, "garbage", kUpdateAvailable},
        {200, "sorry: no update available.", kNoNewUpdates},
        {200, "required parameters missing", kUnableToCheck},
        {200, "no update available / required parameters missing", kUnableToCheck},
        {500, "no update available", kUnableToCheck},
        {404, "", kUnableToCheck},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UpdateCheckResult(c.status, c.body), c.code) << c.status << " " << c.body;
}
