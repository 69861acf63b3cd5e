// The device list by category and the binding of a device by its path, on fake cards.
#include "crossbar/CaptureGraph.h"
#include "crossbar/DeviceEntry.h"
#include "tests/outside/capturio/CapturioTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace crossbar;
using capturio::test::FakeLog;
using capturio::test::SetSetting;
using capturio::test::UseFakeCards;

namespace {

// Four cards: one with two video inputs and an audio line, a one-input webcam, a tuner-only card,
// and a card with no name and no inputs, listed as "unknown".
const char* const kCards =
    "card Capture Card\npath fake:a\ninput camera Composite\ninput tuner TV\naudio Line\n"
    "card Webcam\npath fake:b\ninput camera Camera\n"
    "card Tuner Card\npath fake:t\ninput tuner TV\n"
    "card\npath fake:c\n";

// Each entry becomes name@path#index:type followed by a blank, so an empty list gives "".
std::string Names(const std::vector<DeviceEntry>& list) {
    std::string names;
    for (const DeviceEntry& e : list)
        names += e.name + "@" + e.path + "#" + std::to_string(e.index) + ":" + std::to_string(e.type) + " ";
    return names;
}

// Opens DataRoot()/listing truncated for the CListingWriter and closes it on destruction, so each
// test starts with an empty file.
class CListingFile {
public:
    CListingFile()
        : m_fd(::open((corvanta::test::DataRoot() + "/listing").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600)) {}
    ~CListingFile() { ::close(m_fd); }
    int Fd() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

TEST(EnumerateDevices, CategoriesTakeTheirDevicesAndOtherNumbersChangeNothing) {
    UseFakeCards(kCards);
    CListingFile file;
    CListingWriter out(file.Fd());
    struct Case {
        int category;
        int result;
        std::string names;
    };
    // With kCards, 0 lists all four cards, 1 drops the card without inputs, 2 keeps the two with a
    // tuner input, 4 keeps the one with an audio line; indexes restart at 0 in each list.
    const Case cases[] = {
        {0, 1, "Capture Card@fake:a#0:6 Webcam@fake:b#1:6 Tuner Card@fake:t#2:6 unknown@fake:c#3:6 "},
        {1, 1, "Capture Card@fake:a#0:6 Webcam@fake:b#1:6 Tuner Card@fake:t#2:6 "},
        {2, 1, "Capture Card@fake:a#0:6 Tuner Card@fake:t#1:6 "},
        {4, 1, "Capture Card@fake:a#0:6 "},
        {5, 0, "kept@x#9:6 "},
        {-1, 0, "kept@x#9:6 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.category);
        // The list starts with a "kept" entry: a known category clears it, while 5 and -1 return 0
        // and leave it untouched.
        std::vector<DeviceEntry> list = {{"kept", "x", 9, 6}};
        EXPECT_EQ(EnumerateDevices(c.category, list, out), c.result);
        EXPECT_EQ(Names(list), c.names);
    }
    // Sound devices are the machine's: however many there are, the answer is 1 and none has a path.
    std::vector<DeviceEntry> sound = {{"kept", "x", 9, 6}};
    EXPECT_EQ(EnumerateDevices(kAudioInputs, sound, out), 1);
    for (const DeviceEntry& e : sound)
        EXPECT_EQ(e.path, "unknown");

    // A device that cannot be opened now keeps its place in the count of the categories that open
    // their devices (here a synthetic camera that is unplugged).
    SetSetting("", "SyntheticCameras", DWORD{2});
    // The first synthetic camera is unplugged: the three cards take 0 to 2, the lost camera takes
    // 3 without being listed, so the second camera gets 4.
    SetSetting("Synthetic\\0", "Lost", DWORD{1});
    std::vector<DeviceEntry> crossbars;
    EXPECT_EQ(EnumerateDevices(kCrossbars, crossbars, out), 1);
    EXPECT_EQ(Names(crossbars), "Capture Card@fake:a#0:6 Webcam@fake:b#1:6 Tuner Card@fake:t#2:6 "
                                "Corvanta Test Camera 2@synthetic:1#4:6 ");
}

TEST(EnumerateDevices, NoDevicesStillAnswersOne) {
    UseFakeCards("");
    CListingFile file;
    CListingWriter out(file.Fd());
    for (int category : {0, 1, 2, 4}) {
        std::vector<DeviceEntry> list = {{"kept", "x", 9, 6}};
        EXPECT_EQ(EnumerateDevices(category, list, out), 1) << category;
        EXPECT_TRUE(list.empty()) << category;
    }
    // With no devices nothing at all is written to the listing.
    EXPECT_EQ(::lseek(file.Fd(), 0, SEEK_END), 0);
}

TEST(CaptureGraph, BindingComparesPathsAndSaysWhyItFailed) {
    UseFakeCards(kCards);
    // A new CaptureGraph reports "no error" before any binding.
    EXPECT_EQ(CaptureGraph().LastError(), "no error");
    struct Case {
        std::string path;
        int category;
        std::string name; // "" when nothing is bound
        std::string error;
    };
    // The "FAKE:A" case shows that paths are compared case-sensitively; an unknown category fails
    // before any path is looked at.
    const Case cases[] = {
        {"fake:a", kCrossbars, "Capture Card", "no error"},
        {"fake:b", kTvTuners, "", "no device can match the device path"},
        {"fake:c", kCrossbars, "", "no device can match the device path"}, // no inputs: no crossbar
        {"fake:c", kVideoInputs, "unknown", "no error"},
        {"fake:a", 7, "", "unknow device type"},
        {"fake:a", -1, "", "unknow device type"},
        {"", kCrossbars, "", "no device can match the device path"},
        {"FAKE:A", kCrossbars, "", "no device can match the device path"},
        {"/dev/video0", kCrossbars, "", "no device can match the device path"},
        {"/etc/passwd", kVideoInputs, "", "no device can match the device path"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + std::to_string(c.category));
        std::unique_ptr<CDeviceFilter> filter = CaptureGraph().BindDevice(c.path, c.category);
        // A null filter counts as the name "" so failures compare against the empty name.
        EXPECT_EQ(filter ? filter->name : "", c.name);
        if (filter) {
            EXPECT_EQ(filter->path, c.path);
            EXPECT_TRUE(filter->video);
        }
        // A fresh CaptureGraph returns the error of the binding just made, so the text outlives
        // the object that set it.
        EXPECT_EQ(CaptureGraph().LastError(), c.error);
    }
    // Paths are compared, never opened as given.
    for (const std::string& line : FakeLog("open"))
        EXPECT_EQ(line.rfind("open\t/dev/video", 0), 0u) << line;

    // A listed device that cannot be opened now.
    SetSetting("", "SyntheticCameras", DWORD{1});
    SetSetting("Synthetic\\0", "Lost", DWORD{1});
    // The synthetic camera is listed but lost, which gives its own error instead of a path
    // mismatch.
    EXPECT_FALSE(CaptureGraph().BindDevice("synthetic:0", kVideoInputs));
    EXPECT_EQ(CaptureGraph().LastError(), "Failed to BindToObject");
}
