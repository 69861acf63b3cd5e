// The capture object on the synthetic camera: enumeration, frames and their geometry, grabs,
// callbacks and the zoom hook, device loss, camera families and zooms, and AVI recording.
#include "outside/capturio/Capvid.h"
#include "outside/capturio/AviRecorder.h"
#include "outside/capturio/CapturioControl.h"
#include "outside/capturio/ImageScale.h"
#include "outside/capturio/SyntheticScene.h"
#include "outside/capturio/SyntheticSource.h"
#include "platform/MessageRecorder.h"
#include "platform/NamedMapping.h"
#include "tests/outside/capturio/CapturioTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using namespace capturio::test;

namespace {

struct Frame {
    BITMAPINFOHEADER header;
    std::vector<BYTE> pixels;
};

Frame Grab(CCapvid& capvid) {
    std::vector<BYTE> buffer;
    Frame frame;
    DWORD n = capvid.GetCurrentImage(buffer);
    if (n < sizeof frame.header)
        return frame;
    std::memcpy(&frame.header, buffer.data(), sizeof frame.header);
    frame.pixels.assign(buffer.begin() + sizeof frame.header, buffer.end());
    return frame;
}

std::shared_ptr<capturio::CFixedHeadPose> UsePose(double pan, double tilt, double zoom = 100.0) {
    auto pose = std::make_shared<capturio::CFixedHeadPose>();
    pose->SetPose({pan, tilt, zoom});
    capturio::SetHeadPoseSource(pose);
    return pose;
}

// The synthetic camera's zoom log, each line without its time.
std::vector<std::string> ZoomLog() {
    std::ifstream log(corvanta::test::DataRoot() + "/" + capturio::kSyntheticLogName);
    std::vector<std::string> changes;
    for (std::string line; std::getline(log, line);)
        changes.push_back(line.substr(line.find('\t') + 1));
    return changes;
}

} // namespace

TEST(Capvid, ListsTheSyntheticCamerasAsTheSettingsSay) {
    CCapvid capvid;
    capvid.GetDeviceInfo();
    int index = FindDevice(capvid, "synthetic:0");
    ASSERT_GE(index, 0);
    EXPECT_STREQ(capvid.GetVideoDeviceName(index), "Corvanta Test Camera");
    EXPECT_EQ(capvid.GetVideoDriverType(index), 0);
    EXPECT_EQ(FindDevice(capvid, "synthetic:1"), -1);
    EXPECT_STREQ(capvid.GetVideoDeviceName(capvid.GetVideoDeviceCount()), "");
    EXPECT_LT(capvid.InitVideo(-1), 0);
    EXPECT_LT(capvid.InitVideo(capvid.GetVideoDeviceCount()), 0);

    // More cameras, one renamed to the name of another: duplicates are listed as they are.
    SetSetting("", "SyntheticCameras", 3);
    SetSetting("Synthetic\\2", "Name", "Corvanta Test Camera");
    capvid.GetDeviceInfo();
    EXPECT_STREQ(capvid.GetVideoDeviceName(FindDevice(capvid, "synthetic:1")), "Corvanta Test Camera 2");
    EXPECT_STREQ(capvid.GetVideoDeviceName(FindDevice(capvid, "synthetic:2")), "Corvanta Test Camera");

    SetSetting("", "SyntheticCameras", 0);
    capvid.GetDeviceInfo();
    EXPECT_EQ(FindDevice(capvid, "synthetic:0"), -1);
}

TEST(Capvid, SizesFrameRateAndDisplayScaling) {
    CCapvid capvid;
    capvid.GetDeviceInfo();
    ASSERT_EQ(capvid.InitVideo(FindDevice(capvid, "synthetic:0")), 0);
    SIZE* list = nullptr;
    int n = capvid.GetVideoDriverSizeList(&list);
    ASSERT_GE(n, 3);
    bool has720 = false;
    for (int i = 0; i < n; ++i)
        has720 |= list[i].cx == 1280 && list[i].cy == 720;
    EXPECT_TRUE(has720);

    EXPECT_TRUE(capvid.SetFrameRate(15.0, TRUE));
    double current = 0, highest = 0;
    ASSERT_TRUE(capvid.GetFrameRate(&current, &highest));
    EXPECT_EQ(current, 15.0);
    EXPECT_GE(highest, 30.0);
    EXPECT_FALSE(capvid.SetFrameRate(0.0, TRUE));

    // A display size below the capture size: frames arrive scaled to it.
    VIDEORECT rect{320, 240, 0, 0, 160, 120, 0, 0};
    CAPPARAM param;
    capvid.RegisterCallBack(FrameCounter());
    ASSERT_TRUE(capvid.BuildPreview(&rect, &param, nullptr, 0, FALSE, 1));
    ASSERT_TRUE(capvid.OpenPreview());
    int w = 0, h = 0;
    capvid.GetVideoDriverSize(&w, &h);
    EXPECT_EQ(w * 1000 + h, 320240);
    capvid.GetVideoDisplaySize(&w, &h);
    EXPECT_EQ(w * 1000 + h, 160120);
    ASSERT_TRUE(WaitFrames(2));
    Frame frame = Grab(capvid);
    EXPECT_EQ(frame.header.biWidth, 160);
    EXPECT_EQ(frame.header.biHeight, 120);
    Disc disc = FindDisc(frame.pixels.data(), 160, 120);
    EXPECT_NEAR(disc.x, 80, 2);
    capvid.RegisterCallBack(nullptr);
}

// A point at (a, b) is drawn at x = w/2 + (pan - a) * w / D0 and bottom-up y = h/2 + (tilt - b) * h / D1.
TEST(Capvid, SubjectFollowsTheHeadPose) {
    struct Case {
        int width, height;
        double pan, tilt, zoom;
    };
    const Case cases[] = {
        {320, 240, 0, 0, 100}, {320, 240, -10, 0, 100}, // the head 10 degrees to the right
        {320, 240, 0, 5, 100}, {1280, 720, -10, -4, 100}, {320, 240, 3, 0, 200},
    };
    auto pose = UsePose(0, 0);
    CCapvid capvid;
    capvid.RegisterCallBack(FrameCounter());
    int openWidth = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " pose " << c.pan << "," << c.tilt
                                        << " zoom " << c.zoom);
        if (openWidth != c.width) {
            ASSERT_TRUE(StartPreview(capvid, "synthetic:0", c.width, c.height));
            capvid.RegisterCallBack(FrameCounter());
            openWidth = c.width;
        }
        pose->SetPose({c.pan, c.tilt, c.zoom});
        ASSERT_TRUE(WaitFrames(2));
        Frame frame = Grab(capvid);
        ASSERT_EQ(frame.pixels.size(), static_cast<std::size_t>(c.width) * c.height * 3);
        Disc disc = FindDisc(frame.pixels.data(), c.width, c.height);
        ASSERT_GT(disc.count, 100);
        EXPECT_NEAR(disc.meanHue, 205, 5);
        double z = c.zoom / 100.0;
        double d0 = 2 * std::atan(std::tan(44.76 * M_PI / 360) / z) * 180 / M_PI;
        double d1 = 2 * std::atan(std::tan(38.6 * M_PI / 360) / z) * 180 / M_PI;
        EXPECT_NEAR(disc.x, c.width / 2.0 + c.pan * c.width / d0, 2.0);
        EXPECT_NEAR(disc.y, c.height / 2.0 + c.tilt * c.height / d1, 2.0);
        // Radius 4 degrees: the disc is 8 degrees wide.
        EXPECT_NEAR(disc.right - disc.left + 1, 8.0 * c.width / d0, 2.0);
    }
    capvid.RegisterCallBack(nullptr);
    capturio::SetHeadPoseSource(nullptr);
}

// Still discs from the "Discs" setting: entries that do not read as numbers are left out, and each
// disc is drawn where the pose shows its place.
TEST(Capvid, StillDiscsFromTheSettingAreDrawnAtTheirPlaces) {
    struct Case {
        const char* text;
        std::vector<capturio::SceneDisc> discs;
    };
    const Case cases[] = {
        {"", {}},
        {"10,0", {{10, 0, 4}}},
        {"10,0;-2.5,7,3;x,1;1,2,0;1,2,3,4;5,", {{10, 0, 4}, {-2.5, 7, 3}}},
    };
    for (const Case& c : cases) {
        auto discs = capturio::ParseSceneDiscs(c.text, 4.0);
        ASSERT_EQ(discs.size(), c.discs.size()) << c.text;
        for (std::size_t i = 0; i < discs.size(); ++i) {
            EXPECT_EQ(discs[i].pan, c.discs[i].pan) << c.text;
            EXPECT_EQ(discs[i].tilt, c.discs[i].tilt) << c.text;
            EXPECT_EQ(discs[i].radius, c.discs[i].radius) << c.text;
        }
    }

    SetSetting("Synthetic\\0", "Subject", "90,0"); // out of view
    SetSetting("Synthetic\\0", "Discs", "-10,5,3");
    auto pose = UsePose(0, 0);
    CCapvid capvid;
    ASSERT_TRUE(StartPreview(capvid, "synthetic:0", 320, 240));
    capvid.RegisterCallBack(FrameCounter());
    ASSERT_TRUE(WaitFrames(2));
    Disc disc = FindDisc(Grab(capvid).pixels.data(), 320, 240);
    EXPECT_NEAR(disc.x, 160 + 10 * 320 / 44.76, 2.0); // pan grows to the left
    EXPECT_NEAR(disc.y, 120 - 5 * 240 / 38.6, 2.0);
    EXPECT_NEAR(disc.right - disc.left + 1, 6 * 320 / 44.76, 2.0);

    // Changed while streaming: taken up, and a drift counts from the change. After four seconds of
    // frames at most 30 a second, a drift counted from the start would show this disc at least two
    // degrees short of where it can be when counted from the change, however late a frame shows it.
    ASSERT_TRUE(WaitFrames(120));
    const auto changed = std::chrono::steady_clock::now();
    SetSetting("Synthetic\\0", "Discs", "10,0,3,-0.5,0");
    double pan = 0.0;
    double least = 0.0; // half a degree short of its place at the latest, counted from the change
    while (std::chrono::steady_clock::now() < changed + std::chrono::seconds(20)) {
        disc = FindDisc(Grab(capvid).pixels.data(), 320, 240);
        const double since =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - changed).count();
        least = 10 - 0.5 * since - 0.5;
        pan = (160 - disc.x) * 44.76 / 320; // pan grows to the left
        if (disc.count > 0 && pan >= least)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GE(pan, least);
    EXPECT_LE(pan, 10.5);
    EXPECT_NEAR(disc.y, 120, 2.0);
    SetSetting("Synthetic\\0", "Discs", "");
    capvid.RegisterCallBack(nullptr);
    capturio::SetHeadPoseSource(nullptr);
}

// The head service publishes poses in named mappings; the camera bound to head 3 follows head 3.
TEST(Capvid, SubjectFollowsThePublishedPoseOfItsHead) {
    SetSetting("Synthetic\\0", "Head", 3);
    platform::CNamedMapping other, bound;
    ASSERT_EQ(other.Create(outside::HeadPoseMappingName(0), sizeof(outside::HeadPoseRecord)), ERROR_SUCCESS);
    ASSERT_EQ(bound.Create(outside::HeadPoseMappingName(3), sizeof(outside::HeadPoseRecord)), ERROR_SUCCESS);
    auto* otherPose = static_cast<outside::HeadPoseRecord*>(other.Data());
    auto* boundPose = static_cast<outside::HeadPoseRecord*>(bound.Data());
    outside::WriteHeadPose(otherPose, {20, 0, 100});

    CCapvid capvid;
    capvid.RegisterCallBack(FrameCounter());
    ASSERT_TRUE(StartPreview(capvid, "synthetic:0", 320, 240));
    ASSERT_TRUE(WaitFrames(2));
    double before = FindDisc(Grab(capvid).pixels.data(), 320, 240).x;
    EXPECT_NEAR(before, 160, 2.0); // a fresh record reads as pan 0

    outside::WriteHeadPose(boundPose, {-10, 0, 100}); // 10 degrees to the right
    ASSERT_TRUE(WaitFrames(2));
    double after = FindDisc(Grab(capvid).pixels.data(), 320, 240).x;
    EXPECT_NEAR(after - before, -10 * 320 / 44.76, 2.0);
    capvid.RegisterCallBack(nullptr);
}

// A writer preempted between its stores leaves the counter odd for a while on a loaded machine: the
// reader waits for the update to finish instead of failing; a writer that died mid-update fails it
// until the next writer.
TEST(HeadPoseRecord, AReaderWaitsOutAPreemptedWriterButNotADeadOne) {
    outside::HeadPoseRecord record;
    outside::WriteHeadPose(&record, {5, 6, 100});
    record.seq += 1; // the writer is between its stores
    record.pan = 7;

    std::atomic<bool> reading{false};
    outside::HeadPose pose;
    bool read = false;
    std::thread reader([&] {
        reading = true;
        read = outside::ReadHeadPose(&record, pose);
    });
    while (!reading)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(5)); // the writer's lost time slice
    std::atomic_ref<double>(record.tilt).store(8, std::memory_order_release);
    std::atomic_ref<std::uint32_t>(record.seq).store(record.seq + 1, std::memory_order_release);
    reader.join();
    EXPECT_TRUE(read);
    EXPECT_EQ(pose.pan, 7);
    EXPECT_EQ(pose.tilt, 8);

    record.seq += 1; // and now it dies there
    std::uint32_t stuck = 0;
    EXPECT_FALSE(outside::ReadHeadPose(&record, pose, &stuck));
    EXPECT_EQ(pose.pan, 7);
    EXPECT_EQ(stuck, record.seq); // the next read fails at once
    EXPECT_FALSE(outside::ReadHeadPose(&record, pose, &stuck));
    // The next writer (a restarted service on the same mapping) makes it readable again.
    outside::WriteHeadPose(&record, {1, 2, 150});
    ASSERT_TRUE(outside::ReadHeadPose(&record, pose, &stuck));
    EXPECT_EQ(pose.zoom, 150);
    outside::HeadPoseRecord fresh;
    ASSERT_TRUE(outside::ReadHeadPose(&fresh, pose, &stuck));
    EXPECT_EQ(pose.zoom, 100);
}

TEST(Capvid, CurrentImageIsHeaderAndBottomUpRowsSizedFromTheFrame) {
    // Subject 10 degrees below the centre: in the lower half of the picture, the first rows in memory.
    SetSetting("Synthetic\\0", "Subject", "0,10");
    CCapvid capvid;
    capvid.RegisterCallBack(FrameCounter());
    ASSERT_TRUE(StartPreview(capvid, "synthetic:0", 1280, 720));
    ASSERT_TRUE(WaitFrames(2));

    const DWORD expected = 40 + 1280 * 720 * 3;
    EXPECT_EQ(capvid.GetCurrentImage(nullptr, 0), expected);
    std::vector<BYTE> small(expected - 1, 0xEE);
    EXPECT_EQ(capvid.GetCurrentImage(small.data(), static_cast<DWORD>(small.size())), 0u);
    EXPECT_EQ(small.back(), 0xEE);

    // An exactly sized heap buffer: the sanitizer catches any write past it.
    std::unique_ptr<BYTE[]> exact(new BYTE[expected]);
    ASSERT_EQ(capvid.GetCurrentImage(exact.get(), expected), expected);
    BITMAPINFOHEADER header;
    std::memcpy(&header, exact.get(), sizeof header);
    EXPECT_EQ(header.biSize, 40u);
    EXPECT_EQ(header.biWidth, 1280);
    EXPECT_EQ(header.biHeight, 720);
    EXPECT_EQ(header.biPlanes, 1);
    EXPECT_EQ(header.biBitCount, 24);
    EXPECT_EQ(header.biCompression, BI_RGB);
    EXPECT_EQ(header.biSizeImage, 1280u * 720 * 3);
    Disc disc = FindDisc(exact.get() + 40, 1280, 720);
    EXPECT_NEAR(disc.y, 360 - 10 * 720 / 38.6, 2.0);

    std::vector<BYTE> before;
    EXPECT_EQ(capvid.GetCurrentImageBeforeCrop(before), expected);
    capvid.RegisterCallBack(nullptr);
    capvid.Release();
    EXPECT_EQ(capvid.GetCurrentImage(exact.get(), expected), 0u);
}

namespace {
// Sleeps a little in every call, to widen the window in which an unregistration meets a call in
// progress, and counts the calls that came after its unregistration returned.
class CSlowCallback : public CCapvid::IFrameCallback {
public:
    void OnFrame(BYTE*, int, int) override {
        ++calls;
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        if (unregistered)
            ++lateCalls;
    }
    std::atomic<bool> unregistered{false};
    std::atomic<int> lateCalls{0};
    std::atomic<int> calls{0};
};

// Counts frames without the callback, so frames can be seen flowing after it is gone.
class CCountingHook : public CCapvid::IZoomHook {
public:
    void OnZoom(BYTE**, int*, int*) override {
        std::lock_guard lock(m_lock);
        ++m_frames;
        m_seen.notify_all();
    }
    bool Wait(int n) {
        std::unique_lock lock(m_lock);
        int target = m_frames + n;
        return m_seen.wait_for(lock, std::chrono::seconds(20), [&] { return m_frames >= target; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_seen;
    int m_frames = 0;
};
} // namespace

TEST(Capvid, CallbackIsNeverCalledAfterUnregistrationReturns) {
    CSlowCallback callback;
    CCountingHook hook;
    CCapvid capvid;
    ASSERT_TRUE(StartPreview(capvid, "synthetic:0", 320, 240, TRUE));
    capvid.SetFrameRate(200.0);
    capvid.RegisterZoomStuff(&hook);
    for (int round = 0; round < 20; ++round) {
        callback.unregistered = false;
        int before = callback.calls;
        capvid.RegisterCallBack(&callback);
        while (callback.calls < before + 2)
            ASSERT_TRUE(hook.Wait(1));
        capvid.RegisterCallBack(nullptr);
        callback.unregistered = true;
        ASSERT_TRUE(hook.Wait(3));
    }
    EXPECT_EQ(callback.lateCalls, 0);
    capvid.RegisterZoomStuff(nullptr);
}

namespace {
// Hands back a picture of its own.
class CReplacingHook : public CCapvid::IZoomHook {
public:
    void OnZoom(BYTE** frame, int* width, int* height) override {
        std::memset(m_own, 200, sizeof m_own);
        *frame = m_own;
        *width = 64;
        *height = 48;
    }

private:
    BYTE m_own[64 * 48 * 3];
};

// Scales in place, as the digital zoom does.
class CDigitalZoomHook : public CCapvid::IZoomHook {
public:
    void OnZoom(BYTE** frame, int* width, int* height) override {
        CImageScale::ScaleData(*frame, width, height, 2.0f, 0);
    }
};

// Remembers the size and the bytes of the last frame it saw, and counts frames.
class CRecordingCallback : public CCapvid::IFrameCallback {
public:
    void OnFrame(BYTE* frame, int width, int height) override {
        seenWidth = width;
        seenFrame = frame;
        FrameCounter()->OnFrame(frame, width, height);
    }
    std::atomic<int> seenWidth{0};
    std::atomic<const BYTE*> seenFrame{nullptr};
};
} // namespace

TEST(Capvid, ZoomHookRunsBeforeTheCallbackOnlyWithDigitalZoom) {
    CReplacingHook replacing;
    CRecordingCallback recording;
    for (BOOL digitalZoom : {FALSE, TRUE}) {
        SCOPED_TRACE(digitalZoom);
        CCapvid capvid;
        ASSERT_TRUE(StartPreview(capvid, "synthetic:0", 320, 240, digitalZoom));
        capvid.RegisterZoomStuff(&replacing);
        capvid.RegisterCallBack(&recording);
        ASSERT_TRUE(WaitFrames(3));
        capvid.RegisterCallBack(nullptr);
        Frame frame = Grab(capvid);
        std::vector<BYTE> before;
        capvid.GetCurrentImageBeforeCrop(before);
        if (digitalZoom) {
            EXPECT_EQ(recording.seenWidth, 64);
            EXPECT_EQ(frame.header.biWidth, 64);
            EXPECT_EQ(frame.header.biHeight, 48);
            EXPECT_EQ(frame.pixels[0], 200);
            EXPECT_EQ(before.size(), 40u + 320 * 240 * 3);
        } else {
            EXPECT_EQ(recording.seenWidth, 320);
            EXPECT_EQ(frame.header.biWidth, 320);
        }
    }

    // The digital zoom's own hook: scaling in place by 2 doubles the disc.
    CDigitalZoomHook zoom;
    CCapvid capvid;
    ASSERT_TRUE(StartPreview(capvid, "synthetic:0", 320, 240, TRUE));
    capvid.RegisterZoomStuff(&zoom);
    capvid.RegisterCallBack(FrameCounter());
    ASSERT_TRUE(WaitFrames(2));
    capvid.RegisterCallBack(nullptr);
    Frame zoomed = Grab(capvid);
    std::vector<BYTE> raw;
    ASSERT_GT(capvid.GetCurrentImageBeforeCrop(raw), 40u);
    Disc big = FindDisc(zoomed.pixels.data(), 320, 240);
    Disc plain = FindDisc(raw.data() + 40, 320, 240);
    EXPECT_NEAR(big.right - big.left + 1, 2.0 * (plain.right - plain.left + 1), 3.0);
}

// Each callback hears its own capture object, and what it drew into is the current image itself,
// not a copy of it.
TEST(Capvid, TheCallbackDrawsIntoTheOneFrameThatBecomesTheCurrentImage) {
    CRecordingCallback small, large;
    CCapvid first, second;
    ASSERT_TRUE(StartPreview(first, "synthetic:0", 160, 120));
    ASSERT_TRUE(StartPreview(second, "synthetic:0", 320, 240));
    first.RegisterCallBack(&small);
    second.RegisterCallBack(&large);
    while (small.seenWidth == 0 || large.seenWidth == 0)
        ASSERT_TRUE(WaitFrames(1));
    first.ClosePreview();
    second.ClosePreview();
    EXPECT_EQ(small.seenWidth, 160);
    EXPECT_EQ(large.seenWidth, 320);
    for (CCapvid* capvid : {&first, &second}) {
        capturio::FramePtr current = capvid->GetCurrentFrame();
        ASSERT_TRUE(current);
        EXPECT_EQ(current->Data(), (capvid == &first ? small : large).seenFrame.load());
        // A grab copies those very bytes.
        Frame grabbed = Grab(*capvid);
        ASSERT_EQ(grabbed.pixels.size(), current->Bytes());
        EXPECT_EQ(std::memcmp(grabbed.pixels.data(), current->Data(), current->Bytes()), 0);
    }
    first.RegisterCallBack(nullptr);
    second.RegisterCallBack(nullptr);
}

namespace {
// Draws a white band over rows 10 to 19 of every frame and remembers the last frame as it came. Told
// or not of the rows it draws into (keeps), or drawing nothing at all.
class CBandCallback : public CCapvid::IFrameCallback {
public:
    enum Kind { kTellsItsRows, kTellsNothing, kDrawsNothing };
    explicit CBandCallback(Kind kind) : m_kind(kind) {}
    void OnFrame(BYTE* frame, int width, int height) override {
        Remember(frame, width, height);
        if (m_kind != kDrawsNothing)
            Draw(frame, width, nullptr);
    }
    void OnDrawFrame(BYTE* frame, int width, int height, capturio::CKeptRows& untouched) override {
        if (m_kind != kTellsItsRows)
            return IFrameCallback::OnDrawFrame(frame, width, height, untouched);
        Remember(frame, width, height);
        Draw(frame, width, &untouched);
    }
    std::vector<BYTE> lastSeen;

private:
    void Remember(BYTE* frame, int width, int height) {
        lastSeen.assign(frame, frame + std::size_t(width) * height * 3);
        FrameCounter()->OnFrame(frame, width, height);
    }
    static void Draw(BYTE* frame, int width, capturio::CKeptRows* untouched) {
        for (int row = 10; row < 20; ++row) {
            if (untouched)
                untouched->Keep(row);
            std::memset(frame + std::size_t(row) * width * 3, 255, std::size_t(width) * 3);
        }
    }
    Kind m_kind;
};
} // namespace

namespace {
// A digital zoom by a factor that says when it changes the frame (a factor of 1 leaves it).
class CKeepingZoomHook : public CCapvid::IZoomHook {
public:
    explicit CKeepingZoomHook(float factor) : m_factor(factor) {}
    void OnZoom(BYTE** frame, int* width, int* height) override {
        CImageScale::ScaleData(*frame, width, height, m_factor, 0);
    }
    void OnZoomKeeping(BYTE** frame, int* width, int* height, const std::function<void()>& keep) override {
        if (m_factor != 1.0f)
            keep();
        OnZoom(frame, width, height);
    }

private:
    float m_factor;
};
} // namespace

// Grabs of the untouched picture show the frame as it came, whatever the callback drew into the
// current image, and whether or not the callback tells where it draws.
TEST(Capvid, TheUntouchedPictureIsTheFrameBeforeTheCallbackDrew) {
    for (auto kind :
         {CBandCallback::kTellsItsRows, CBandCallback::kTellsNothing, CBandCallback::kDrawsNothing}) {
        SCOPED_TRACE(kind);
        CBandCallback band(kind);
        CCapvid capvid;
        ASSERT_TRUE(StartPreview(capvid, "synthetic:0", 320, 240));
        capvid.RegisterCallBack(&band);
        ASSERT_TRUE(WaitFrames(2));
        // The last frame the callback saw stays the current one.
        capvid.ClosePreview();
        capvid.RegisterCallBack(nullptr);
        ASSERT_EQ(band.lastSeen.size(), 320u * 240 * 3);

        Frame drawn = Grab(capvid);
        std::vector<BYTE> untouched;
        ASSERT_EQ(capvid.GetCurrentImageBeforeCrop(untouched), 40u + 320 * 240 * 3);
        EXPECT_TRUE(std::equal(band.lastSeen.begin(), band.lastSeen.end(), untouched.begin() + 40));
        std::vector<BYTE> expected = band.lastSeen;
        if (kind != CBandCallback::kDrawsNothing)
            std::fill(expected.begin() + 10 * 320 * 3, expected.begin() + 20 * 320 * 3, 255);
        EXPECT_EQ(drawn.pixels, expected);
        EXPECT_NE(band.lastSeen, std::vector<BYTE>(band.lastSeen.size(), 255));
    }

    // A digital zoom that leaves the frames as they are changes nothing of that; one that scales
    // them keeps the whole picture from before it scaled (the disc half as wide as in the frame).
    for (float factor : {1.0f, 2.0f}) {
        SCOPED_TRACE(factor);
        CKeepingZoomHook zoom(factor);
        CBandCallback band(CBandCallback::kTellsItsRows);
        CCapvid capvid;
        ASSERT_TRUE(StartPreview(capvid, "synthetic:0", 320, 240, TRUE));
        capvid.RegisterZoomStuff(&zoom);
        capvid.RegisterCallBack(&band);
        ASSERT_TRUE(WaitFrames(2));
        capvid.ClosePreview();
        capvid.RegisterCallBack(nullptr);
        std::vector<BYTE> untouched;
        ASSERT_EQ(capvid.GetCurrentImageBeforeCrop(untouched), 40u + 320 * 240 * 3);
        if (factor == 1.0f) {
            EXPECT_TRUE(std::equal(band.lastSeen.begin(), band.lastSeen.end(), untouched.begin() + 40));
        } else {
            Disc zoomed = FindDisc(band.lastSeen.data(), 320, 240);
            Disc plain = FindDisc(untouched.data() + 40, 320, 240);
            EXPECT_NEAR(zoomed.right - zoomed.left + 1, 2.0 * (plain.right - plain.left + 1), 3.0);
        }
    }
}

TEST(CapturioKeptRows, KeepsEachRowOnceAndPutsThemBack) {
    const int width = 4, height = 5;
    std::vector<BYTE> original(width * height * 3);
    for (std::size_t i = 0; i < original.size(); ++i)
        original[i] = static_cast<BYTE>(i);
    struct Case {
        const char* name;
        std::vector<int> keep; // -2: KeepAll
        bool nullFrame;
        std::vector<int> restored;
    };
    const Case cases[] = {
        {"two rows, one twice, and rows outside", {1, 3, 1, -1, height}, false, {1, 3}},
        {"nothing", {}, false, {}},
        {"all", {-2}, false, {0, 1, 2, 3, 4}},
        {"a frame nobody keeps", {0, 1}, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BYTE> frame = original;
        capturio::CKeptRows rows(c.nullFrame ? nullptr : frame.data(), width, height);
        for (int row : c.keep)
            row == -2 ? rows.KeepAll() : rows.Keep(row);
        EXPECT_EQ(rows.Empty(), c.restored.empty());
        // Drawn over entirely, then put back where kept.
        std::fill(frame.begin(), frame.end(), 0xEE);
        rows.Restore(frame.data());
        for (int row = 0; row < height; ++row) {
            const bool kept = std::find(c.restored.begin(), c.restored.end(), row) != c.restored.end();
            for (int i = 0; i < width * 3; ++i)
                ASSERT_EQ(frame[std::size_t(row * width * 3 + i)],
                          kept ? original[std::size_t(row * width * 3 + i)] : 0xEE)
                    << row;
        }
    }
}

// A lost device answers failure to everything that needs it until it is opened again; the owner
// hears of the loss through a posted message.
TEST(Capvid, DeviceLossIsPostedAndEveryDeviceCallFailsUntilReopened) {
    SetSetting("Synthetic\\0", "Family", "QC3000");
    SetSetting("Synthetic\\0", "Camcorder", 1);
    platform::CMessageRecorder posts({4711});
    using Call = std::function<BOOL(CCapvid&)>;
    const std::pair<const char*, Call> calls[] = {
        {"OpenPreview", [](CCapvid& c) { return c.OpenPreview(); }},
        {"BuildPreview",
         [](CCapvid& c) {
             VIDEORECT rect;
             CAPPARAM param;
             return c.BuildPreview(&rect, &param);
         }},
        {"SetFrameRate", [](CCapvid& c) { return c.SetFrameRate(15.0); }},
        {"GetFrameRate",
         [](CCapvid& c) {
             double fps = 0;
             return c.GetFrameRate(&fps, nullptr);
         }},
        {"GetVideoDriverSizeList",
         [](CCapvid& c) {
             SIZE* list = nullptr;
             return static_cast<BOOL>(c.GetVideoDriverSizeList(&list));
         }},
        {"QC3000_IsQC3000", [](CCapvid& c) { return c.QC3000_IsQC3000(); }},
        {"QC3000_SetZoom", [](CCapvid& c) { return c.QC3000_SetZoom(75); }},
        {"QC3000_GetCustomProp",
         [](CCapvid& c) {
             DWORD value = 0;
             return c.QC3000_GetCustomProp(3, &value);
         }},
        {"is_camcorder", [](CCapvid& c) { return c.is_camcorder(); }},
        {"camcorder_zoom", [](CCapvid& c) { return c.camcorder_zoom(1); }},
        {"GetCurrentImage", [](CCapvid& c) { return static_cast<BOOL>(c.GetCurrentImage(nullptr, 0)); }},
    };
    // Lost by the control call, and by the stored setting another process can write.
    for (bool bySetting : {false, true}) {
        SCOPED_TRACE(bySetting ? "setting" : "call");
        posts.Clear();
        CCapvid capvid(4711, 0xC123);
        ASSERT_TRUE(StartPreview(capvid, "synthetic:0", 320, 240));
        EXPECT_EQ(capvid.GetDirectShowEvent(), 0);
        if (bySetting)
            SetSetting("Synthetic\\0", "Lost", 1);
        else
            capturio::SetSyntheticDeviceLost(0, true);
        ASSERT_TRUE(posts.WaitForCount(1));
        EXPECT_EQ(posts.Posts(),
                  (std::vector<platform::PostRecord>{{4711, 0xC123, CAPVID_EVENT_DEVICE_LOST, 0}}));
        EXPECT_EQ(capvid.GetDirectShowEvent(), CAPVID_EVENT_DEVICE_LOST);
        EXPECT_TRUE(capvid.IsDeviceLost());
        for (const auto& [name, call] : calls)
            EXPECT_FALSE(call(capvid)) << name;

        CCapvid again;
        again.GetDeviceInfo();
        int index = FindDevice(again, "synthetic:0");
        EXPECT_LT(again.InitVideo(index), 0);
        if (bySetting)
            SetSetting("Synthetic\\0", "Lost", 0);
        else
            capturio::SetSyntheticDeviceLost(0, false);
        EXPECT_EQ(again.InitVideo(index), 0);

        // Opened again, the lost object works as before.
        ASSERT_EQ(capvid.InitVideo(index), 0);
        EXPECT_FALSE(capvid.IsDeviceLost());
        for (const auto& [name, call] : calls) {
            if (std::string(name) != "GetCurrentImage" && std::string(name) != "OpenPreview") {
                EXPECT_TRUE(call(capvid)) << name;
            }
        }
        EXPECT_TRUE(capvid.OpenPreview());
        capvid.camcorder_zoom(0);
    }
    SetSetting("Synthetic\\0", "Camcorder", 0);
}

TEST(Capvid, CameraFamiliesAnswerTheirCustomProperties) {
    struct Case {
        const char* family;
        int mirrorProp; // horizontal mirror property, -1 none
    };
    for (const Case& c :
         {Case{"", -1}, Case{"QC3000", 5}, Case{"KritterUSBAV", -1}, Case{"USB20WebCam", 7}}) {
        SCOPED_TRACE(c.family);
        SetSetting("Synthetic\\0", "Family", c.family);
        CCapvid capvid;
        capvid.GetDeviceInfo();
        ASSERT_EQ(capvid.InitVideo(FindDevice(capvid, "synthetic:0")), 0);
        const std::string family = c.family;
        EXPECT_EQ(capvid.QC3000_IsQC3000(), family == "QC3000");
        EXPECT_EQ(capvid.KritterUSBAV_IsKritterUSBAV(), family == "KritterUSBAV");
        EXPECT_EQ(capvid.USB20WebCam_USB20WebCam(), family == "USB20WebCam");
        DWORD dw = 0;
        long value = 0;
        DWORD flags = 0;
        if (family == "QC3000") {
            // Property 3 = v gives (v + 1) * 5 frames per second.
            ASSERT_TRUE(capvid.QC3000_SetCustomProp(3, 1));
            double fps = 0;
            capvid.GetFrameRate(&fps, nullptr);
            EXPECT_EQ(fps, 10.0);
            capvid.SetFrameRate(30.0);
            ASSERT_TRUE(capvid.QC3000_GetCustomProp(3, &dw));
            EXPECT_EQ(dw, 5u);
            // A stored negative value reads back as the same bits.
            ASSERT_TRUE(capvid.QC3000_SetCustomProp(12, static_cast<DWORD>(-3)));
            ASSERT_TRUE(capvid.QC3000_GetCustomProp(12, &dw));
            EXPECT_EQ(static_cast<LONG>(dw), -3);
            EXPECT_FALSE(capvid.QC3000_GetCustomProp(99, &dw));
        } else {
            EXPECT_FALSE(capvid.QC3000_GetCustomProp(3, &dw));
        }
        if (family == "KritterUSBAV") {
            ASSERT_TRUE(capvid.KritterUSBAV_SetCustomProp(6, 42, 1));
            ASSERT_TRUE(capvid.KritterUSBAV_GetCustomProp(6, &value, &flags));
            EXPECT_EQ(value, 42);
            EXPECT_EQ(flags, 1u);
        } else {
            EXPECT_FALSE(capvid.KritterUSBAV_GetCustomProp(6, &value, &flags));
        }
        if (family != "USB20WebCam") {
            EXPECT_FALSE(capvid.USB20WebCam_SetCustomProp(7, 1, 0));
        }
        if (c.mirrorProp < 0)
            continue;

        // The horizontal mirror flag mirrors the picture: a subject left of centre shows right of it.
        SetSetting("Synthetic\\0", "Subject", "5,0");
        capvid.Release();
        capvid.RegisterCallBack(FrameCounter());
        ASSERT_TRUE(StartPreview(capvid, "synthetic:0", 320, 240));
        if (family == "QC3000")
            ASSERT_TRUE(capvid.QC3000_SetCustomProp(c.mirrorProp, 1));
        else
            ASSERT_TRUE(capvid.USB20WebCam_SetCustomProp(c.mirrorProp, 1, 0));
        ASSERT_TRUE(WaitFrames(2));
        Frame frame = Grab(capvid);
        EXPECT_NEAR(FindDisc(frame.pixels.data(), 320, 240).x, 160 + 5 * 320 / 44.76, 2.0);
        if (family == "QC3000")
            capvid.QC3000_SetCustomProp(c.mirrorProp, 0);
        else
            capvid.USB20WebCam_SetCustomProp(c.mirrorProp, 0, 0);
        capvid.RegisterCallBack(nullptr);
        SetSetting("Synthetic\\0", "Subject", "0,0");
    }
}

TEST(Capvid, WebcamAndCamcorderZoomMagnifyThePicture) {
    SetSetting("Synthetic\\0", "Family", "QC3000");
    SetSetting("Synthetic\\0", "Camcorder", 1);
    CCapvid capvid;
    capvid.RegisterCallBack(FrameCounter());
    ASSERT_TRUE(StartPreview(capvid, "synthetic:0", 320, 240));
    auto discWidth = [&] {
        WaitFrames(2);
        Disc d = FindDisc(Grab(capvid).pixels.data(), 320, 240);
        return d.right - d.left + 1;
    };
    const int plain = discWidth();
    const std::size_t logged = ZoomLog().size();

    // Level 75 is 200 %: D0 = 2 atan(tan(22.38) / 2) = 23.27 degrees.
    EXPECT_FALSE(capvid.QC3000_SetZoom(151));
    EXPECT_FALSE(capvid.QC3000_SetZoom(49));
    ASSERT_TRUE(capvid.QC3000_SetZoom(75));
    EXPECT_NEAR(discWidth(), 8.0 * 320 / 23.27, 2.0);
    ASSERT_TRUE(capvid.QC3000_SetZoom(50));
    EXPECT_NEAR(discWidth(), plain, 1.0);

    // The camcorder zoom is driven through another object on the same device, as the zoom
    // worker does; the preview of the first object shows it.
    CCapvid worker;
    worker.GetDeviceInfo();
    int index = FindDevice(worker, "synthetic:0");
    EXPECT_TRUE(worker.is_camcorder_zoom_supported(index));
    ASSERT_EQ(worker.InitVideo(index), 0);
    EXPECT_TRUE(worker.is_camcorder());
    EXPECT_EQ(worker.camcorder_get_zoom_status(), 0);
    ASSERT_TRUE(worker.camcorder_zoom(1));
    EXPECT_EQ(worker.camcorder_get_zoom_status(), 1);
    int width = plain;
    for (int i = 0; i < 300 && width < plain * 3 / 2; ++i)
        width = discWidth();
    EXPECT_GE(width, plain * 3 / 2);
    ASSERT_TRUE(worker.camcorder_zoom(0));
    EXPECT_EQ(worker.camcorder_get_zoom_status(), 0);
    // Fully out: the motor stops by itself at the end.
    ASSERT_TRUE(worker.camcorder_zoom(-1));
    for (int i = 0; i < 300 && worker.camcorder_get_zoom_status() != 0; ++i)
        WaitFrames(1);
    EXPECT_NEAR(discWidth(), plain, 1.0);
    capvid.RegisterCallBack(nullptr);

    // Every change taken is logged for other processes, the refused levels not.
    std::vector<std::string> changes = ZoomLog();
    changes.erase(changes.begin(), changes.begin() + static_cast<std::ptrdiff_t>(logged));
    EXPECT_EQ(changes,
              (std::vector<std::string>{"synthetic:0\twebcam_zoom\t75", "synthetic:0\twebcam_zoom\t50",
                                        "synthetic:0\tcamcorder_zoom\t1", "synthetic:0\tcamcorder_zoom\t0",
                                        "synthetic:0\tcamcorder_zoom\t-1"}));

    SetSetting("Synthetic\\0", "Camcorder", 0);
    CCapvid lister;
    lister.GetDeviceInfo();
    EXPECT_FALSE(lister.is_camcorder_zoom_supported(index));
}

namespace {
struct AviInfo {
    unsigned codecTag = 0;
    int width = 0, height = 0;
    double seconds = 0;
    int streams = 0;
};

AviInfo ProbeAvi(const std::string& path) {
    AviInfo info;
    AVFormatContext* ctx = nullptr;
    if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) != 0)
        return info;
    avformat_find_stream_info(ctx, nullptr);
    info.streams = static_cast<int>(ctx->nb_streams);
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        AVStream* s = ctx->streams[i];
        if (s->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
            continue;
        info.codecTag = s->codecpar->codec_tag;
        info.width = s->codecpar->width;
        info.height = s->codecpar->height;
        info.seconds = s->duration * av_q2d(s->time_base);
    }
    avformat_close_input(&ctx);
    return info;
}
} // namespace

TEST(Capvid, RecordsThePreviewToAnXvidAvi) {
    // With and without sound asked for: no sound device is not an error for the video.
    for (LONG audio : {0, 1}) {
        SCOPED_TRACE(audio);
        const std::string path = corvanta::test::DataRoot() + "/clip" + std::to_string(audio) + ".avi";
        CCapvid capvid;
        capvid.GetDeviceInfo();
        ASSERT_EQ(capvid.InitVideo(FindDevice(capvid, "synthetic:0")), 0);
        VIDEORECT rect;
        CAPPARAM param;
        param.bCaptureToFile = 1;
        std::snprintf(param.szFileName, sizeof param.szFileName, "%s", path.c_str());
        param.bCaptureAudio = audio;
        ASSERT_TRUE(capvid.BuildPreview(&rect, &param, nullptr, 0, FALSE, 1));
        ASSERT_TRUE(capvid.SetFrameRate(30.0));
        ASSERT_TRUE(capvid.SetAudioFormat(1, 22050, 16));
        capvid.RegisterCallBack(FrameCounter());
        auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(capvid.OpenPreview());
        ASSERT_TRUE(WaitFrames(90));
        capvid.ClosePreview();
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        capvid.RegisterCallBack(nullptr);

        AviInfo info = ProbeAvi(path);
        EXPECT_EQ(info.codecTag, static_cast<unsigned>(MKTAG('X', 'V', 'I', 'D')));
        EXPECT_EQ(info.width, 320);
        EXPECT_EQ(info.height, 240);
        // Time stamps come from the wall clock: at least the 90 frames' length, at most the time
        // the recording took (and one frame).
        EXPECT_GE(info.seconds, 2.7);
        EXPECT_LE(info.seconds, wall + 1.0 / 30);
        if (!audio) {
            EXPECT_EQ(info.streams, 1);
        }
    }

    // A file that cannot be written fails the start, as a failed build does.
    CCapvid capvid;
    capvid.GetDeviceInfo();
    ASSERT_EQ(capvid.InitVideo(FindDevice(capvid, "synthetic:0")), 0);
    CAPPARAM param;
    param.bCaptureToFile = 1;
    std::snprintf(param.szFileName, sizeof param.szFileName, "%s", "/nonexistent-folder/clip.avi");
    VIDEORECT rect;
    ASSERT_TRUE(capvid.BuildPreview(&rect, &param));
    EXPECT_FALSE(capvid.OpenPreview());
}

namespace {
// The video packets of a file: stream time base, rate, title, and each packet's position and key flag.
struct AviPackets {
    AVRational timeBase{0, 1};
    AVRational rate{0, 1};
    bool titled = false;
    std::vector<std::int64_t> positions;
    std::vector<std::int64_t> keys;
    std::vector<std::string> audio; // codec name and sample rate of a sound stream
};

AviPackets ReadPackets(const std::string& path) {
    AviPackets out;
    AVFormatContext* ctx = nullptr;
    if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) != 0)
        return out;
    avformat_find_stream_info(ctx, nullptr);
    int video = -1;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        AVStream* s = ctx->streams[i];
        if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && video < 0) {
            video = static_cast<int>(i);
            out.timeBase = s->time_base;
            out.rate = s->avg_frame_rate;
            out.titled = av_dict_get(s->metadata, "title", nullptr, 0) != nullptr;
        } else if (s->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            out.audio.push_back(std::string(avcodec_get_name(s->codecpar->codec_id)) + " " +
                                std::to_string(s->codecpar->sample_rate));
        }
    }
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(ctx, packet) == 0) {
        // Empty packets are the muxer's filling of a gap, not frames.
        if (packet->stream_index == video && packet->size > 0) {
            out.positions.push_back(packet->pts);
            if (packet->flags & AV_PKT_FLAG_KEY)
                out.keys.push_back(packet->pts);
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&ctx);
    return out;
}
} // namespace

TEST(AviRecorder, FramesTakeThePositionsOfTheirTimesAtAFractionalRateWithAKeyFrameEveryTwelve) {
    const std::string path = corvanta::test::DataRoot() + "/recorder.avi";
    const double fps = 29.97;
    std::vector<BYTE> frame(64 * 48 * 3, 0x60);
    for (bool sound : {false, true}) {
        SCOPED_TRACE(sound);
        capturio::AudioFormat format;
        format.channels = 1;
        format.sampleRate = 22050;
        format.bitsPerSample = 16;
        capturio::CAviRecorder recorder;
        ASSERT_TRUE(recorder.Open(path, 64, 48, fps, sound ? &format : nullptr));
        // 0.01 s falls on position 0 again and is left out; a frame of another size too; the frame at
        // 5 frames' time leaves a gap of three.
        const double times[] = {0.0, 0.01, 1 / fps, 5 / fps};
        for (double t : times)
            recorder.AddFrame(frame.data(), 64, 48, t);
        recorder.AddFrame(frame.data(), 32, 48, 6 / fps);
        for (int n = 6; n < 30; ++n)
            recorder.AddFrame(frame.data(), 64, 48, n / fps + 0.004);
        recorder.Close();

        const AviPackets got = ReadPackets(path);
        EXPECT_EQ(got.timeBase.num * 2997, got.timeBase.den * 100);
        EXPECT_EQ(got.rate.num * 100, got.rate.den * 2997);
        EXPECT_FALSE(got.titled);
        std::vector<std::int64_t> expected{0, 1, 5};
        for (int n = 6; n < 30; ++n)
            expected.push_back(n);
        EXPECT_EQ(got.positions, expected);
        // Key frames: the 1st, 13th and 25th frame written, none at the gap.
        ASSERT_EQ(expected.size(), 27u);
        EXPECT_EQ(got.keys, (std::vector<std::int64_t>{0, expected[12], expected[24]}));
        EXPECT_EQ(got.audio,
                  sound ? std::vector<std::string>{"pcm_s16le 22050"} : std::vector<std::string>{});
    }
}

TEST(Capvid, FurtherDiscsComeFromTheSettingsAndBadEntriesAreLeftOut) {
    SetSetting("Synthetic\\0", "Discs",
               "-10,0,4,-1,0;1.5,2,4,0,0.5,#FF0000;x,1,2,3,4;1,2,3,4;4,5,6,7,8,#12345;8,9,4,0,0");
    const auto discs = capturio::ReadSyntheticConfig(0).scene.discs;
    ASSERT_EQ(discs.size(), 3u);
    EXPECT_EQ(discs[0].pan, -10.0);
    EXPECT_EQ(discs[0].driftPan, -1.0);
    EXPECT_EQ(discs[0].blue, capturio::kSubjectBlue); // the subject's colour unless given
    EXPECT_EQ(discs[1].driftTilt, 0.5);
    EXPECT_EQ((std::array<int, 3>{discs[1].red, discs[1].green, discs[1].blue}),
              (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(discs[2].pan, 8.0);

    // A red disc beside the subject shows where the scene says.
    SetSetting("Synthetic\\0", "Discs", "-10,0,#FF0000");
    capturio::CSyntheticScene scene(capturio::ReadSyntheticConfig(0).scene);
    std::vector<BYTE> frame(176 * 144 * 3);
    scene.Render(frame.data(), 176, 144, {});
    const int x = static_cast<int>(88 + 10 * 176 / capturio::kPanFieldOfView);
    const BYTE* p = &frame[(72 * 176 + x) * 3];
    EXPECT_EQ((std::array<int, 3>{p[0], p[1], p[2]}), (std::array<int, 3>{0, 0, 255}));
    SetSetting("Synthetic\\0", "Discs", "");
}
