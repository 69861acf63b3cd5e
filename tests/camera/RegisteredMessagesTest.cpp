/*
 * Checks that each listed message name gets a distinct number in the registered-message range,
 * equal to the platform's registration, that unknown names give 0, and that registering again
 * changes nothing.
 */
#include "camera/RegisteredMessages.h"

#include "platform/Messages.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

TEST(RegisteredMessages, EveryNameGetsItsOwnSystemWideNumber) {
    RegisterMessages();
    const auto& names = RegisteredMessageNames();
    EXPECT_EQ(names.size(), 94u);
    std::set<UINT> ids;
    for (const char* name : names) {
        UINT id = RegMsg(name);
        EXPECT_GE(id, 0xC000u) << name;
        EXPECT_LE(id, 0xFFFFu) << name;
        EXPECT_EQ(id, platform::RegisterWindowMessage(name)) << name;
        ids.insert(id);
    }
    // Two names sharing a number, duplicate names included, shrink the set and fail here.
    EXPECT_EQ(ids.size(), names.size());
    EXPECT_NE(RegMsg("MOUSE____________EVENT"), 0u);
    EXPECT_EQ(RegMsg("NOT_A_NAME_OF_OURS"), 0u);
    RegisterMessages(); // again: the same numbers
    EXPECT_EQ(RegMsg("CGIDONE"), platform::RegisterWindowMessage("cgidone"));
}
