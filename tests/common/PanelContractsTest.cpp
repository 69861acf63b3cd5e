// The values the camera, the panel, the player, the scheduler and camera-host rely on when they
// meet: each side takes them from common/, so a change there would pass every one-sided test.
#include "common/CameraRecordsKey.h"
#include "common/FreeSpaceBlock.h"
#include "common/PanelCommandBlock.h"
#include "common/RightsRequest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(PanelContracts, CommandCodesKeepTheirWireValues) {
    const struct {
        PanelCode code;
        std::int32_t value;
    } cases[] = {
        {PanelCode::Greeting, 0},
        {PanelCode::Port, 3},
        {PanelCode::Nothing, 6},
        {PanelCode::Menu, 7},
        {PanelCode::Stop, 8},
        {PanelCode::Focus, 9},
        {PanelCode::Activate, 10},
        {PanelCode::Rights, 15},
        {PanelCode::Settings, 16},
        {PanelCode::ZoomUsable, 17},
        {PanelCode::FullScreen, 18},
        {PanelCode::ResetFullScreen, 19},
        {PanelCode::ToggleFullScreen, 20},
        {PanelCode::UserQuit, 21},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PanelCodeValue(c.code), c.value);
    EXPECT_EQ(kRightsCode, 15);
}

TEST(PanelContracts, CommandBlockBytesAreWherePeersReadThem) {
    PanelCommandBlock block;
    InitPanelCommandBlock(block);
    block.code = PanelCodeValue(PanelCode::Settings);
    SetPanelText(block, "set_focus");
    unsigned char bytes[sizeof block];
    std::memcpy(bytes, &block, sizeof block);

    ASSERT_EQ(sizeof bytes, 1128u);
    EXPECT_EQ(kPanelCommandData, 14u);
    // The code little-endian at 0, the tag at 4 (zero-terminated in its 100 bytes), the text at 104.
    EXPECT_EQ(bytes[0], 16);
    EXPECT_EQ(bytes[1] | bytes[2] | bytes[3], 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes + 4)), "Skeyra-Lumivue-Gridvue");
    EXPECT_EQ(bytes[4 + 99], 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes + 104)), "set_focus");
}

TEST(PanelContracts, FreeSpaceBlockLayoutAndName) {
    EXPECT_STREQ(kFreeSpaceBlockName, "{FDA5D270-41D3-4cb5-9FAF-11D4D04D589F}");
    EXPECT_EQ(sizeof(FreeSpaceBlock), 260u);
    EXPECT_EQ(kFreeSpacePairs, 128u);

    // The limit little-endian at 0, then (key, flag) pairs from byte 4.
    FreeSpaceBlock block{};
    block.limit = 0x0201;
    block.pairs[0] = 'a';
    block.pairs[2 * 127 + 1] = 1;
    unsigned char bytes[sizeof block];
    std::memcpy(bytes, &block, sizeof block);
    EXPECT_EQ(bytes[0], 0x01);
    EXPECT_EQ(bytes[1], 0x02);
    EXPECT_EQ(bytes[4], 'a');
    EXPECT_EQ(bytes[259], 1);
}

TEST(PanelContracts, CameraRecordsKeyText) {
    EXPECT_STREQ(kCameraRecordsKey, "Software\\Corvanta\\Gridvue\\Lumivues");
}
