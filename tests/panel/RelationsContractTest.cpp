// The relations table as the panel writes it, read by the camera's own reader: a slave finds its
// master and follows its status byte; a camera the table does not name runs without relations.
#include "camera/Relations.h"
#include "panel/RelationsWriter.h"

#include <gtest/gtest.h>

TEST(RelationsContract, ASlaveFollowsTheMasterThePanelNamed) {
    CRelationsWriter writer;
    ASSERT_TRUE(writer.MapRelations());
    // A remote camera has no entry; the local ones follow in layout order.
    ASSERT_TRUE(writer.Update({{"front", false, {"back"}}, {"back", true, {}}}));
    // Written twice: the readers see the second bank whole.
    ASSERT_TRUE(writer.Update({{"front", false, {"back"}}, {"back", true, {}}}));

    CRelationsReader back, front, other;
    back.SetName("back");
    front.SetName("front");
    other.SetName("side");
    back.Update(FALSE);
    front.Update(FALSE);
    other.Update(FALSE);
    EXPECT_EQ(back.OwnRole(), -1);
    EXPECT_EQ(back.FollowedCount(), 1);
    EXPECT_EQ(front.OwnRole(), 1);
    EXPECT_EQ(other.OwnRole(), 0);
    EXPECT_FALSE(back.IsAnyMasterCapturing());
    front.SetOwnStatus(1);
    EXPECT_TRUE(back.IsAnyMasterCapturing());
    front.SetOwnStatus(0);
    EXPECT_FALSE(back.IsAnyMasterCapturing());
    writer.UnmapRelations();
}
