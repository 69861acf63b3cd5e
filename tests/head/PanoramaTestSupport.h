#pragma once
// Helpers of the panorama tests: the frame size and limits the grid is planned from, a clock that
// records the capture's waits instead of sleeping, and a camera that hands out frames made in the test.

#include "common/Clock.h"
#include "head/HeadEngine.h"
#include "head/PanoramaCamera.h"
#include "head/TrackParameters.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace corvanta::test {

// The head engine's frame size (the tracker's IMAGE_X_SIZE x IMAGE_Y_SIZE).
inline void SetFrameSize(int width, int height) {
    CTrackParameters parameters;
    parameters->IMAGE_X_SIZE = width;
    parameters->IMAGE_Y_SIZE = height;
}

// Limits of the right camera's pan and tilt, head units.
inline void SetPanoramaLimits(int panMin, int panMax, int tiltMin, int tiltMax) {
    HeadEngineChange([&](HeadEngineState& s) {
        s.minimum[0] = s.minimum[2] = panMin;
        s.maximum[0] = s.maximum[2] = panMax;
        s.minimum[1] = s.minimum[3] = tiltMin;
        s.maximum[1] = s.maximum[3] = tiltMax;
    });
}

// The engine as the camera window sets it up (each test runs in a process of its own, so the record
// starts at 0): defaults, Tiltrax scales, the registered limits or these, a frame of width x height.
// The shutter sound after each grab plays synchronously: the tests have no sound device, so it fails
// at once.
inline void SetUpEngine(int width, int height, int panMin = -80, int panMax = 80, int tiltMin = -55,
                        int tiltMax = 55) {
    setenv("CORVANTA_SOUND_DEVICE", "hw:97", 1);
    HeadEngineInit("all");
    HeadEngineChange([](HeadEngineState& s) { s.SelectHeadModel("Tiltrax"); });
    SetPanoramaLimits(panMin, panMax, tiltMin, tiltMax);
    SetFrameSize(width, height);
}

// A clock on which the thread that installed it sleeps no time while it records: its waits are
// recorded and its time moves on by them. Otherwise, and on other threads (the head client's), it is
// the system clock. Install it before any thread starts and let it go after they ended (declare it
// first); record only around what the test measures.
class CRecordingClock final : public IClock {
public:
    CRecordingClock() : m_owner(std::this_thread::get_id()) { InstallClock(this); }
    ~CRecordingClock() override { InstallClock(nullptr); }

    void Record(bool on) {
        std::lock_guard guard(m_lock);
        m_recording = on;
    }

    LocalTime NowLocal() const override { return m_system.NowLocal(); }
    std::int64_t MonotonicMs() const override {
        if (!Recording())
            return m_system.MonotonicMs();
        std::lock_guard guard(m_lock);
        return m_ms;
    }
    bool WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, std::int64_t timeoutMs,
                 const std::function<bool()>& pred) const override {
        if (!Recording())
            return m_system.WaitFor(lock, cv, timeoutMs, pred);
        if (pred())
            return true;
        std::lock_guard guard(m_lock);
        m_waits.push_back(timeoutMs);
        m_ms += timeoutMs > 0 ? timeoutMs : 0;
        return false;
    }

    std::vector<std::int64_t> Waits() const {
        std::lock_guard guard(m_lock);
        return m_waits;
    }
    void Clear() {
        std::lock_guard guard(m_lock);
        m_waits.clear();
    }

private:
    bool Recording() const {
        if (std::this_thread::get_id() != m_owner)
            return false;
        std::lock_guard guard(m_lock);
        return m_recording;
    }

    const std::thread::id m_owner;
    CSystemClock m_system;
    mutable std::mutex m_lock;
    mutable std::vector<std::int64_t> m_waits;
    mutable std::int64_t m_ms = 0;
    bool m_recording = false;
};

// A camera whose frames the test makes: each grab asks the maker for the next frame and its size
// (an empty frame is no frame). It counts the grabs.
class CTestCamera final : public IPanoramaCamera {
public:
    struct Frame {
        int width = 0;
        int height = 0;
        std::vector<BYTE> pixels;
    };
    using Maker = std::function<Frame(int grab)>;

    explicit CTestCamera(Maker maker) : m_maker(std::move(maker)) {}

    IPanoramaCamera::Frame TakeFrame() override {
        auto made = std::make_shared<const Frame>(m_maker(m_grabs++));
        IPanoramaCamera::Frame frame;
        if (!made->pixels.empty())
            frame.pixels = std::shared_ptr<const BYTE>(made, made->pixels.data());
        frame.width = made->width;
        frame.height = made->height;
        frame.bytes = static_cast<DWORD>(made->pixels.size());
        return frame;
    }

    int Grabs() const { return m_grabs; }

private:
    Maker m_maker;
    int m_grabs = 0;
};

// A frame of one colour.
inline CTestCamera::Frame FlatFrame(int width, int height, BYTE b, BYTE g, BYTE r) {
    CTestCamera::Frame frame{width, height, std::vector<BYTE>(static_cast<std::size_t>(width) * height * 3)};
    for (std::size_t i = 0; i < frame.pixels.size(); i += 3) {
        frame.pixels[i] = b;
        frame.pixels[i + 1] = g;
        frame.pixels[i + 2] = r;
    }
    return frame;
}

} // namespace corvanta::test
