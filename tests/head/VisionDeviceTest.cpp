/*
 * Tests of the vision device layer in both modes: software mode, where commands go to the
 * in-process tracker, and device mode, where a fake device interface installed for the test
 * answers each I/O control and records it. Device-mode tests build a DeviceMode first, which
 * installs the fake and leaves software mode, and restores both when it leaves scope. Message
 * boxes are caught by a recorder and compared as "caption: text" strings. Parameter changes go to
 * the shared CTrackParameters and outlive the block that made them, so the reset cases build on
 * one another in order.
 */
#include "head/VisionDevice.h"

#include "platform/MessageBox.h"
#include "tests/head/TrackTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

using namespace corvanta::test;

namespace {

// A vision device in the test: present or unplugged, answering the capture flag with a script.
class FakeVisionDevice : public platform::IDeviceInterfaces {
public:
    // One recorded IoControl: the control code, the command read from the input (or -1 when the
    // input is not exactly one command block), and both byte counts.
    struct Call {
        DWORD code;
        std::int32_t command;
        DWORD inBytes, outBytes;
    };

    // What FindInterface reports; Open also gives the handle 77 only when this is Found, and 0
    // otherwise.
    platform::DeviceLookup lookup = platform::DeviceLookup::Found;
    // When set, each IoControl is still recorded but then fails with returned left at 0.
    bool refuse = false;
    std::vector<int> captureFlags; // answers to GET_CAPTURE_FLAG, in order; then 1
    std::string opened;
    // Every IoControl in arrival order, refused ones included; tests read it to see what was sent
    // and how often.
    std::vector<Call> calls;

    platform::DeviceLookup FindInterface(const std::string& classGuid, int index,
                                         std::string& path) override {
        // The lookup must ask for the vision device class and its first interface, or the test
        // fails; the answer still comes from lookup.
        EXPECT_EQ(classGuid, kVisionDeviceClass);
        EXPECT_EQ(index, 0);
        path = "/devices/vision0";
        return lookup;
    }
    // Records the path so a test can check that the device file name was appended to the interface
    // path.
    platform::DeviceHandle Open(const std::string& path) override {
        opened = path;
        return lookup == platform::DeviceLookup::Found ? 77 : 0;
    }
    bool IoControl(platform::DeviceHandle device, DWORD code, const void* in, DWORD inBytes, void* out,
                   DWORD outBytes, DWORD& returned) override {
        // Any handle other than the 77 that Open gave fails the test.
        EXPECT_EQ(device, 77);
        std::int32_t command = -1;
        // Only an input the size of a command block is read for its command; the parameter block
        // keeps -1.
        if (inBytes == sizeof(TrackCommandBlock))
            command = static_cast<const TrackCommandBlock*>(in)->command;
        calls.push_back({code, command, inBytes, outBytes});
        returned = 0;
        if (refuse)
            return false;
        // Image requests fill the whole output with 0xAB, so a test can see that the data reached
        // its buffer.
        if (code == kVisionCommandControl &&
            (command == GET_IMAGE || command == GET_RECT || command == GET_GRID)) {
            std::memset(out, 0xAB, outBytes);
            returned = outBytes;
            return true;
        }
        // Other controls echo the input back, as much as fits, so a reply keeps what was sent
        // unless changed below.
        std::memcpy(out, in, std::min(inBytes, outBytes));
        if (code == kVisionCommandControl) {
            auto* reply = static_cast<TrackCommandBlock*>(out);
            // Each poll takes the front of the script: {GET_IMAGE, 1} answers GET_IMAGE, then 1,
            // then 1 on every later poll.
            if (command == GET_CAPTURE_FLAG) {
                reply->result = captureFlags.empty() ? 1 : captureFlags.front();
                if (!captureFlags.empty())
                    captureFlags.erase(captureFlags.begin());
            } else if (command == TRACK) {
                // Result 2 and centre x 33 are what the device-mode test reads back through
                // VisionTrack.
                reply->result = 2;
                reply->centreX = 33;
            }
        }
        returned = outBytes;
        return true;
    }
    void Close(platform::DeviceHandle) override {}
};

// Scope guard for device mode: installs a fresh fake and leaves software mode, and on destruction
// returns to software mode and removes the fake, in the reverse order.
class DeviceMode {
public:
    DeviceMode() : device(std::make_shared<FakeVisionDevice>()) {
        platform::InstallDeviceInterfaces(device);
        VisionSetSoftwareMode(false);
    }
    ~DeviceMode() {
        VisionSetSoftwareMode(true);
        platform::InstallDeviceInterfaces(nullptr);
    }
    std::shared_ptr<FakeVisionDevice> device;
};

// Joins each recorded box as caption, colon and text, so one vector comparison checks order and
// wording together.
std::vector<std::string> Boxes(const platform::CMessageBoxRecorder& recorder) {
    std::vector<std::string> boxes;
    for (const auto& box : recorder.Records())
        boxes.push_back(box.caption + ": " + box.text);
    return boxes;
}

} // namespace

TEST(VisionDevice, ParameterDefaultsNamesAndResetsByName) {
    {
        CTrackParameters p;
        EXPECT_STREQ(p->commandNames[2], "TRACK");
        EXPECT_STREQ(p->commandNames[21], "DRAW_REC_SIGN");
        EXPECT_STREQ(p->commandNames[22], "CLEAR_REC_SIGN");
        EXPECT_STREQ(p->commandNames[23], "");
        EXPECT_EQ(p->commandCodes[22], 22);
        EXPECT_EQ(p->RIGHT_MONITOR_ID, 10);
        EXPECT_EQ(p->Hcenter_R, 205);
        EXPECT_EQ(p->Sradius_L, 30);
        EXPECT_EQ(p->Hue_Thresh_Hi2_L, 266);
        EXPECT_FLOAT_EQ(p->V_PROJECT_THRESH, 0.8f);
        EXPECT_FLOAT_EQ(p->AAGAIN, 1.4f);
        EXPECT_EQ(p->SENSITIVITY, 20);
        // Changed by the program.
        p->SENSITIVITY = 55;
        p->Hcenter_R = 12;
        p->AAGAIN = 9.0f;
        p->PRINTTD = 1;
        std::strcpy(p->commandNames[3], "X");
    }
    // Expected values after resetting by each name in turn; a row sees what the rows above left,
    // so "AAGAIN" still finds SENSITIVITY at 20, and only "all" brings back Hcenter_R 205 and
    // PRINTTD 0.
    struct Case {
        const char* name;
        int sensitivity, hue, printTd;
        float again;
        const char* command3;
    };
    const Case cases[] = {
        {"NOT_A_PARAMETER", 55, 12, 1, 9.0f, "X"},
        {"sensitivity", 55, 12, 1, 9.0f, "X"}, // exactly as spelled
        {"SENSITIVITY", 20, 12, 1, 9.0f, "X"},
        {"AAGAIN", 20, 12, 1, 1.4f, "X"},
        {"CMDS", 20, 12, 1, 1.4f, "INIT_TRACK"},
        {"all", 20, 205, 0, 1.4f, "INIT_TRACK"},
    };
    for (const auto& c : cases) {
        TrackDefaultsByName(c.name);
        CTrackParameters p;
        EXPECT_EQ(p->SENSITIVITY, c.sensitivity) << c.name;
        EXPECT_EQ(p->Hcenter_R, c.hue) << c.name;
        EXPECT_EQ(p->PRINTTD, c.printTd) << c.name;
        EXPECT_FLOAT_EQ(p->AAGAIN, c.again) << c.name;
        EXPECT_STREQ(p->commandNames[3], c.command3) << c.name;
    }
}

TEST(VisionDevice, SoftwareModeAnswersFromTheTracker) {
    // Software mode is on when no DeviceMode is active.
    EXPECT_TRUE(VisionSoftwareMode());
    VisionHandle handle = VisionDeviceOpen();
    EXPECT_EQ(handle, 0x9885);
    EXPECT_EQ(VisionDeviceParameters(handle), 0);

    // TRACK of an object that was never started: sent, result 0, centre as given.
    TrackPoint centre{12, 34}, size{-1, -1}, aux{5, 6}, topLeft, bottomRight;
    int update = -1, result = -1, colour = -1;
    EXPECT_EQ(VisionTrack(handle, 1, centre, size, aux, update, RightCamera(), result, topLeft, bottomRight,
                          colour),
              1);
    // An object never started is sent but found nowhere: result 0 and the centre unchanged.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(centre.x, 12);
    EXPECT_EQ(centre.y, 34);
    EXPECT_EQ(aux.y, 6);

    // A null handle fails at once and leaves the outputs.
    result = 7;
    EXPECT_EQ(
        VisionTrack(0, 1, centre, size, aux, update, RightCamera(), result, topLeft, bottomRight, colour), 0);
    EXPECT_EQ(result, 7);
    EXPECT_EQ(VisionInitTrack(0, 1, {88, 72}, RightCamera(), 0), 0);

    EXPECT_EQ(VisionInitTrack(handle, 1, {88, 30}, RightCamera(), 0), 1);
    TrackPoint probe{0, 0};
    size = {};
    EXPECT_EQ(
        VisionTrack(handle, 1, probe, size, aux, update, RightCamera(), result, topLeft, bottomRight, colour),
        1);
    // The start was given in window rows from the top; TRACK answers in frame rows from the
    // bottom, so 30 becomes 144 - 30 = 114.
    EXPECT_EQ(probe.y, 144 - 30);
    EXPECT_EQ(VisionStopTrack(handle, 1, RightCamera()), 1);
    // After the stop, TRACK of that object is answered with 0 bytes.
    EXPECT_EQ(Command(Block(TRACK, 1, RightCamera())).bytes, 0);

    // Blocks of another size are refused.
    TrackCommandBlock block = Block(TRACK, 1, RightCamera());
    int bytes = -1;
    // The command entry takes only the command block's size; 99 and even the parameter block's
    // 1596 are refused.
    EXPECT_EQ(SoftTrackingCommand(&block, 99, &bytes), 0);
    EXPECT_EQ(bytes, 0);
    EXPECT_EQ(SoftTrackingCommand(&block, 1596, &bytes), 0);
}

TEST(VisionDevice, DeviceModeSendsBothBlocksThroughTheirControls) {
    DeviceMode mode;
    platform::CMessageBoxRecorder boxes;
    VisionHandle handle = VisionDeviceOpen();
    ASSERT_EQ(handle, 77);
    EXPECT_EQ(mode.device->opened, std::string("/devices/vision0/") + kVisionDeviceFile);

    TrackPoint centre{1, 2}, size, aux, topLeft, bottomRight;
    int update = 0, result = 0, colour = 0;
    EXPECT_EQ(VisionTrack(handle, 1, centre, size, aux, update, 10, result, topLeft, bottomRight, colour), 1);
    EXPECT_EQ(result, 2);
    EXPECT_EQ(centre.x, 33);
    EXPECT_EQ(VisionDeviceParameters(handle), 1);
    // Two calls: the command block through one control with 100 bytes each way, then the parameter
    // block through another with 1596 bytes in.
    ASSERT_EQ(mode.device->calls.size(), 2u);
    EXPECT_EQ(mode.device->calls[0].code, 0x222008u);
    EXPECT_EQ(mode.device->calls[0].inBytes, 100u);
    EXPECT_EQ(mode.device->calls[0].outBytes, 100u);
    EXPECT_EQ(mode.device->calls[1].code, 0x22200Cu);
    EXPECT_EQ(mode.device->calls[1].inBytes, 1596u);
    EXPECT_TRUE(boxes.Records().empty());

    // A refused control: the send fails, and says so only when PRINTTD is set.
    mode.device->refuse = true;
    // With PRINTTD clear a refused control fails silently; once it is set, each failure shows one
    // Error box naming what failed.
    EXPECT_EQ(VisionStopTrack(handle, 1, 10), 0);
    EXPECT_TRUE(boxes.Records().empty());
    {
        CTrackParameters p;
        p->PRINTTD = 1;
    }
    EXPECT_EQ(VisionStopTrack(handle, 1, 10), 0);
    EXPECT_EQ(VisionDeviceParameters(handle), 0);
    EXPECT_EQ(Boxes(boxes), (std::vector<std::string>{"Error: Failed to send command",
                                                      "Error: Failed to send parameters"}));
}

TEST(VisionDevice, ImageFetchPollsTheCaptureFlagAndNeedsRoomForTheImage) {
    DeviceMode mode;
    VisionHandle handle = VisionDeviceOpen();
    ASSERT_NE(handle, 0);
    std::vector<BYTE> buffer(176 * 144 * 3);

    // A buffer one byte short fails before anything is sent.
    EXPECT_EQ(VisionGetImage(handle, 10, 4, buffer.data(), buffer.size() - 1), 0);
    EXPECT_TRUE(mode.device->calls.empty());

    mode.device->captureFlags = {GET_IMAGE, 1}; // busy once, then ready
    EXPECT_EQ(VisionGetImage(handle, 10, 4, buffer.data(), buffer.size()), 176 * 144 * 3);
    std::vector<std::int32_t> sent;
    for (const auto& call : mode.device->calls)
        sent.push_back(call.command);
    // The fetch sends GET_IMAGE, polls the flag while it reads GET_IMAGE (busy) until it reads 1,
    // then sends GET_IMAGE again for the data.
    EXPECT_EQ(sent, (std::vector<std::int32_t>{GET_IMAGE, GET_CAPTURE_FLAG, GET_CAPTURE_FLAG, GET_IMAGE}));
    EXPECT_EQ(mode.device->calls.back().outBytes, 176u * 144 * 3);
    EXPECT_EQ(buffer[0], 0xAB);

    // A flag that is neither busy nor ready fails the fetch after the first GET.
    mode.device->calls.clear();
    mode.device->captureFlags = {-1};
    // A flag of -1 is neither busy nor ready: the fetch stops after the first GET and one poll,
    // two calls in all.
    EXPECT_EQ(VisionGetRect(handle, 10, 4, 0, 0, 9, 9, buffer.data(), buffer.size()), 0);
    EXPECT_EQ(mode.device->calls.size(), 2u);

    int width = 0, height = 0;
    EXPECT_EQ(VisionGetGrid(handle, 10, 4, 0, 0, 99, 49, 50, 20, buffer.data(), buffer.size(), width, height),
              1);
    EXPECT_EQ(width, 50);
    EXPECT_EQ(height, 10);
    // The reply's width and height set the transfer: 50 x 10 pixels at 3 bytes is 1500 bytes
    // requested.
    EXPECT_EQ(mode.device->calls.back().outBytes, 50u * 10 * 3);
}

TEST(VisionDevice, AnUnpluggedDeviceIsReportedAndItsHandleDropped) {
    DeviceMode mode;
    platform::CMessageBoxRecorder boxes;
    VisionSetDeviceHandle(VisionDeviceOpen());
    ASSERT_EQ(VisionDeviceHandle(), 77);

    struct Case {
        platform::DeviceLookup lookup;
        bool parameters;
        const char* caption;
    };
    const Case cases[] = {
        {platform::DeviceLookup::NoInterface, false, "Lumivue Message 5"},
        {platform::DeviceLookup::NoDeviceList, false, "Lumivue Message 4"},
        {platform::DeviceLookup::NoInterface, true, "Lumivue Message 7"},
        {platform::DeviceLookup::NoDeviceList, true, "Lumivue Message 6"},
    };
    for (const auto& c : cases) {
        mode.device->lookup = platform::DeviceLookup::Found;
        // Each case reopens with a found device, then makes the lookup fail, so the next send
        // re-checks the interface, shows the case's caption and clears the stored handle to 0.
        VisionSetDeviceHandle(VisionDeviceOpen());
        mode.device->lookup = c.lookup;
        const std::size_t before = boxes.Records().size();
        int sent = c.parameters ? VisionDeviceParameters(VisionDeviceHandle())
                                : VisionStopTrack(VisionDeviceHandle(), 1, 10);
        EXPECT_EQ(sent, 0);
        EXPECT_EQ(VisionDeviceHandle(), 0) << c.caption;
        ASSERT_EQ(boxes.Records().size(), before + 1);
        EXPECT_EQ(boxes.Records().back().caption, c.caption);
        EXPECT_EQ(boxes.Records().back().text, "Camera disconnected? Restart app or use Tuner to reconnect");
        // Later commands fail at once, quietly.
        EXPECT_EQ(VisionStopTrack(VisionDeviceHandle(), 1, 10), 0);
        EXPECT_EQ(boxes.Records().size(), before + 1);
    }
    // No control reached the fake: each failing lookup stops the send before any IoControl.
    EXPECT_TRUE(mode.device->calls.empty());
}

TEST(VisionDevice, OpenFailuresSpeakOnlyWithPrintTd) {
    DeviceMode mode;
    platform::CMessageBoxRecorder boxes;
    // Without PRINTTD an open failure returns 0 and shows nothing.
    mode.device->lookup = platform::DeviceLookup::NoInterface;
    EXPECT_EQ(VisionDeviceOpen(), 0);
    EXPECT_TRUE(boxes.Records().empty());
    {
        CTrackParameters p;
        p->PRINTTD = 1;
    }
    EXPECT_EQ(VisionDeviceOpen(), 0);
    mode.device->lookup = platform::DeviceLookup::NoDeviceList;
    EXPECT_EQ(VisionDeviceOpen(), 0);
    // With PRINTTD each failed open shows two boxes: one naming the lookup that failed, then a
    // general error.
    EXPECT_EQ(Boxes(boxes),
              (std::vector<std::string>{
                  "Lumivue Message 3: No SP_INTERFACE_DEVICE_DATA available for this GUID instance",
                  "Error: Cann't open device", "Lumivue Message 2: No HDEVINFO available for this GUID",
                  "Error: Cann't open device"}));

    // The system's own access finds no device of the class.
    platform::InstallDeviceInterfaces(nullptr);
    std::string path;
    EXPECT_EQ(platform::DeviceInterfaces()->FindInterface(kVisionDeviceClass, 0, path),
              platform::DeviceLookup::NoInterface);
    EXPECT_EQ(VisionDeviceOpen(), 0);
}
