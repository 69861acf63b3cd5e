// The remote image ring: names that differ from the newest, slots reused with their files deleted,
// and the image encoder lookup.
#include "camera/RemoteImageRing.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// A fresh ring's GetCurrent returns an empty name and leaves both out parameters as they were (7
// and 8). After one Add, the newest name and its two numbers come back. Add returns the slot it
// filled, 0 for the first entry.
TEST(RemoteImageRing, AFreshRingAnswersNothingAndTheNewestComesBack) {
    CRemoteImageRing ring;
    int first = 7, second = 8;
    EXPECT_EQ(ring.GetCurrent(first, second), "");
    EXPECT_EQ(first, 7);
    EXPECT_EQ(second, 8);
    std::string name = "img120";
    EXPECT_EQ(ring.Add(name, 10, -5), 0);
    EXPECT_EQ(ring.GetCurrent(first, second), "img120");
    EXPECT_EQ(first, 10);
    EXPECT_EQ(second, -5);
}

// Each case adds the same name twice, so the second Add rewrites the caller's string by raising
// its last character: digits go to lowercase, lowercase to uppercase ("a19" to "a1a", "a1z" to
// "a1A"), and after 'Z' a "0" is appended instead ("a1Z" to "a1Z0").
TEST(RemoteImageRing, ARepeatedNameIsRaisedByOneCharacter) {
    const struct {
        const char* name;
        const char* raised;
    } cases[] = {{"a17", "a18"}, {"a19", "a1a"}, {"a1z", "a1A"}, {"a1Z", "a1Z0"}};
    for (const auto& c : cases) {
        CRemoteImageRing ring;
        std::string name = c.name;
        ring.Add(name, 0, 0);
        name = c.name;
        ring.Add(name, 0, 0);
        EXPECT_EQ(name, c.raised);
        // A name that differs from the newest is stored as given.
        std::string other = "other";
        ring.Add(other, 0, 0);
        EXPECT_EQ(other, "other");
    }
}

TEST(RemoteImageRing, The121stAddReusesSlotZeroAndDeletesItsFile) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/";
    CRemoteImageRing ring;
    ring.SetFolder(folder);
    // Fills every slot, each with its own ".jpg" file in the ring's folder, so the next Add wraps
    // around.
    for (int i = 0; i < CRemoteImageRing::kSlots; ++i) {
        std::string name = "n" + std::to_string(i);
        std::ofstream(folder + name + ".jpg") << "x";
        EXPECT_EQ(ring.Add(name, i, i), i);
    }
    EXPECT_TRUE(std::filesystem::exists(folder + "n0.jpg"));
    std::string name = "n120";
    // On the wrap, slot 0 is reused and the file of the entry it held, n0.jpg, is deleted, while
    // n1.jpg in the next slot stays.
    EXPECT_EQ(ring.Add(name, 0, 0), 0);
    EXPECT_FALSE(std::filesystem::exists(folder + "n0.jpg"));
    EXPECT_TRUE(std::filesystem::exists(folder + "n1.jpg"));
    // A file already gone is no reason to fail.
    std::filesystem::remove(folder + "n1.jpg");
    name = "n121";
    // Slot 1 is still reused and its slot number returned, although its file was already removed.
    EXPECT_EQ(ring.Add(name, 0, 0), 1);
}

// For "image/jpeg", GetEncoderClsid returns a non-negative result and fills a non-empty encoder
// string. For an unknown type it returns -1 and leaves the string untouched.
TEST(RemoteImageRing, TheJpegEncoderIsFoundAndAnUnknownTypeIsNot) {
    std::string encoder = "unchanged";
    EXPECT_GE(GetEncoderClsid("image/jpeg", encoder), 0);
    EXPECT_NE(encoder, "unchanged");
    EXPECT_FALSE(encoder.empty());
    encoder = "unchanged";
    EXPECT_EQ(GetEncoderClsid("image/x-none", encoder), -1);
    EXPECT_EQ(encoder, "unchanged");
}

} // namespace
