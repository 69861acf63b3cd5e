// The fake V4L2 cards: the capture library's devices as a description file makes them, their
// inputs, refusals and log, and descriptions that are refused whole.
#include "outside/capturio/FakeV4l2.h"
#include "outside/capturio/VideoSource.h"
#include "tests/outside/capturio/CapturioTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace capturio::test;
using Strings = std::vector<std::string>;

namespace {

// Three cards: the first scripts a current input and one refused input switch, the second refuses
// every open, and the third has an audio input besides its camera; blank lines and lines starting
// with # carry nothing.
const char* const kCards = R"(# a capture card, one that is busy, and a webcam
card Hauppauge WinTV Capture
path fake:bt&1
input camera Composite
input camera S-Video
input tuner Television
current 1
refuse S_INPUT 0 EBUSY

card Busy Card
path fake:busy
input camera Composite
refuse open EBUSY

card USB Camera
path usb-0000:00:14.0-1
input camera Camera 1
audio Microphone
)";

} // namespace

TEST(FakeV4l2, CardsAreDevicesWhoseInputsAnswerAndLog) {
    UseFakeCards(kCards);
    std::vector<capturio::DeviceEntry> devices = capturio::EnumerateDevices();
    // Two devices, not three: the busy card's refused open leaves it out of the list, yet it still
    // took /dev/video1, so the webcam is /dev/video2.
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].name, "Hauppauge WinTV Capture");
    EXPECT_EQ(devices[0].path, "fake:bt&1");
    EXPECT_EQ(devices[0].node, "/dev/video0");
    EXPECT_EQ(devices[1].name, "USB Camera");
    EXPECT_EQ(devices[1].node, "/dev/video2");
    EXPECT_EQ(FakeLog("open\t/dev/video1"), Strings{"open\t/dev/video1\tfake:busy\tEBUSY"});

    auto card = capturio::OpenDevice(devices[0]);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->Inputs(), (Strings{"Composite", "S-Video", "Television"}));
    // The description's "current 1" is the input a fresh open reports.
    EXPECT_EQ(card->Input(), 1);
    EXPECT_TRUE(card->HasTunerInput());
    EXPECT_EQ(card->AudioInputCount(), 0);
    EXPECT_TRUE(card->SetInput(2));
    // The "refuse S_INPUT 0 EBUSY" line fails this switch, and the card keeps input 2.
    EXPECT_FALSE(card->SetInput(0)); // scripted EBUSY
    EXPECT_FALSE(card->SetInput(5)); // no such input
    // Neither failed switch changed the card, so the last accepted choice, 2, stands.
    EXPECT_EQ(card->Input(), 2);
    // What one open set, every other open of the card sees.
    EXPECT_EQ(capturio::OpenDevice(devices[0])->Input(), 2);
    // Each log line is tab-separated: the request, the node, the description's path, the argument,
    // and ok or the error name. Only lines starting with the given prefix are returned.
    EXPECT_EQ(FakeLog("S_INPUT"),
              (Strings{"S_INPUT\t/dev/video0\tfake:bt&1\t2\tok", "S_INPUT\t/dev/video0\tfake:bt&1\t0\tEBUSY",
                       "S_INPUT\t/dev/video0\tfake:bt&1\t5\tEINVAL"}));
    // Nothing else is answered: a fake card never streams.
    EXPECT_TRUE(card->Sizes().empty());
    // With no sizes offered, starting a capture is refused.
    EXPECT_FALSE(card->Start());

    auto webcam = capturio::OpenDevice(devices[1]);
    ASSERT_TRUE(webcam);
    EXPECT_FALSE(webcam->HasTunerInput());
    // The webcam has no tuner input line and one audio line.
    EXPECT_EQ(webcam->AudioInputCount(), 1);
}

TEST(FakeV4l2, ADescriptionOfAnotherFormDescribesNoCard) {
    struct Case {
        const char* text;
        std::size_t cards;
    };
    // The first case shows that blank lines, comments and a CRLF ending are accepted. Each other
    // case has a single line of the wrong form: path before any card, an unknown input kind, a
    // current that is no number, an unknown error name, an index that is no number, an unknown
    // request, an extra word, or an unknown keyword. Any one of these refuses the whole
    // description.
    const Case cases[] = {
        {"card A\npath a\ninput camera In\n\n# note\ncard B\r\n", 2},
        {"path fake:1\ncard A\n", 0},
        {"card A\ninput camcorder In\n", 0},
        {"card A\ncurrent one\n", 0},
        {"card A\nrefuse S_INPUT 1 EWHAT\n", 0},
        {"card A\nrefuse S_INPUT x EBUSY\n", 0},
        {"card A\nrefuse STREAMON EIO\n", 0},
        {"card A\nrefuse open EBUSY now\n", 0},
        {"card A\ncolour blue\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto backend = capturio::CFakeV4l2Backend::FromText(c.text);
        EXPECT_EQ(backend->CardCount(), c.cards);
        // A problem is reported exactly when no card was read.
        EXPECT_EQ(backend->Problem().empty(), c.cards != 0) << backend->Problem();
    }
    auto missing = capturio::CFakeV4l2Backend::Load(corvanta::test::DataRoot() + "/none.txt");
    EXPECT_EQ(missing->CardCount(), 0u);
    EXPECT_NE(missing->Problem().find("cannot be read"), std::string::npos);
}
