// The checker's schedule, second by second.
#include "updater/WatchList.h"

#include <gtest/gtest.h>

namespace updivo {
namespace {

// Seconds; far enough from zero that lists can be started 100 s earlier.
constexpr std::int64_t kStart = 1000000;

// The first second from `from` at which something is due, up to `to`; -1 when nothing is.
std::int64_t FirstDue(CWatchList& list, std::int64_t from, std::int64_t to, std::string* product = nullptr) {
    // Due is asked each second without Checked between, so the first non-null answer is the first
    // due second.
    for (std::int64_t t = from; t <= to; ++t) {
        if (WatchEntry* entry = list.Due(t)) {
            if (product)
                *product = entry->productId;
            return t;
        }
    }
    return -1;
}

// An entry added right at the start waits 5 s for its first check.
TEST(WatchListTest, FirstCheckComesFiveSecondsAfterTheStart) {
    CWatchList list;
    list.Start(kStart);
    list.Add({"P", "/p", 3600, 0}, kStart);
    EXPECT_EQ(FirstDue(list, kStart, kStart + 60), kStart + 5);
}

// Starting 100 s earlier puts the start delay behind, so both entries are due at kStart and A
// comes first; after A's check, B follows 30 s later when the check was delivered and 1 s later
// when it was not.
TEST(WatchListTest, TwoDueEntriesAreCheckedInTwoTicksSpacedByTheDelivery) {
    struct Case {
        bool delivered;
        std::int64_t gap;
    } cases[] = {{true, 30}, {false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delivered);
        CWatchList list;
        list.Start(kStart - 100);
        list.Add({"A", "/a", 3600, 0}, kStart);
        list.Add({"B", "/b", 3600, 0}, kStart);
        std::string product;
        ASSERT_EQ(FirstDue(list, kStart, kStart, &product), kStart);
        EXPECT_EQ(product, "A");
        list.Checked(*list.Due(kStart), kStart, c.delivered);
        EXPECT_EQ(FirstDue(list, kStart + 1, kStart + 120, &product), kStart + c.gap);
        EXPECT_EQ(product, "B");
    }
}

// Both entries were just checked, so nothing is due at kStart + 31; CheckAll makes A due at once
// despite the delivery 1 s earlier.
TEST(WatchListTest, CheckAllRightAfterADeliveryMakesTheFirstEntryDueAtOnce) {
    CWatchList list;
    list.Start(kStart - 100);
    list.Add({"A", "/a", 3600, 0}, kStart);
    list.Add({"B", "/b", 3600, 0}, kStart);
    list.Checked(*list.Due(kStart), kStart, true);
    list.Checked(*list.Due(kStart + 30), kStart + 30, true);
    EXPECT_EQ(list.Due(kStart + 31), nullptr);
    list.CheckAll(kStart + 31);
    WatchEntry* entry = list.Due(kStart + 31);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->productId, "A");
}

// Checked at kStart, the entry is next due exactly its 3600 s interval later.
TEST(WatchListTest, AnEntryIsCheckedAtOnceAndAgainAfterItsInterval) {
    CWatchList list;
    list.Start(kStart - 100);
    list.Add({"P", "/p", 3600, 0}, kStart);
    ASSERT_NE(list.Due(kStart), nullptr);
    list.Checked(*list.Due(kStart), kStart, true);
    EXPECT_EQ(FirstDue(list, kStart + 1, kStart + 7200), kStart + 3600);
}

// A duplicate non-empty id is refused and the first entry kept; empty ids are always added and
// Remove("") removes none of them.
TEST(WatchListTest, AddAndRemoveGoByNonEmptyProductIds) {
    CWatchList list;
    list.Start(kStart);
    EXPECT_TRUE(list.Add({"P", "/first", 60, 0}, kStart));
    EXPECT_FALSE(list.Add({"P", "/second", 10, 0}, kStart)); // the first entry stays
    EXPECT_TRUE(list.Add({"", "/x", 1, 0}, kStart));
    EXPECT_TRUE(list.Add({"", "/y", 1, 0}, kStart)); // empty ids are never the same
    EXPECT_FALSE(list.Remove("unknown"));
    EXPECT_FALSE(list.Remove(""));
    ASSERT_EQ(list.Entries().size(), 3u);
    EXPECT_EQ(list.Entries()[0].executablePath, "/first");
    EXPECT_EQ(list.Entries()[0].interval, 60u);
    EXPECT_TRUE(list.Remove("P"));
    EXPECT_EQ(list.Entries().size(), 2u);
}

} // namespace
} // namespace updivo
