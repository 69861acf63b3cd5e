// The V4L2 source on a scripted device (no build machine has capture hardware): the row flip, and
// the ends of a read: a frame, an interruption, or loss when the device fails, hands back a buffer
// that is not one of ours, or stops delivering.
#include "outside/capturio/V4l2Source.h"

#include <gtest/gtest.h>

#include <linux/videodev2.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstring>
#include <vector>

using capturio::CV4l2Source;
using capturio::FrameResult;
using Ready = capturio::IV4l2Device::Ready;

namespace {

constexpr int kWidth = 4, kHeight = 3;
constexpr unsigned kStride = kWidth * 3 + 4; // rows padded, as many drivers do
constexpr unsigned kBuffers = 4;

// Answers the calls a capture needs; Wait answers from a script whose last answer repeats.
class CScriptedDevice : public capturio::IV4l2Device {
public:
    CScriptedDevice(std::vector<Ready> waits, unsigned dequeued)
        : m_waits(std::move(waits)), m_dequeued(dequeued) {
        for (auto& buffer : m_memory) {
            buffer.assign(kStride * kHeight, 0);
            // Row y (top-down) holds the value y + 1.
            for (unsigned y = 0; y < kHeight; ++y)
                std::memset(buffer.data() + y * kStride, static_cast<int>(y + 1), kWidth * 3);
        }
    }

    int Ioctl(unsigned long request, void* arg) override {
        switch (request) {
        case VIDIOC_QUERYCAP:
            static_cast<v4l2_capability*>(arg)->capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
            return 0;
        case VIDIOC_G_FMT:
        case VIDIOC_S_FMT: {
            auto& pix = static_cast<v4l2_format*>(arg)->fmt.pix;
            pix.width = kWidth;
            pix.height = kHeight;
            pix.pixelformat = V4L2_PIX_FMT_BGR24;
            pix.bytesperline = kStride;
            return 0;
        }
        case VIDIOC_REQBUFS:
            static_cast<v4l2_requestbuffers*>(arg)->count = kBuffers;
            return 0;
        case VIDIOC_QUERYBUF: {
            auto* buf = static_cast<v4l2_buffer*>(arg);
            buf->length = kStride * kHeight;
            buf->m.offset = buf->index * 4096;
            return 0;
        }
        case VIDIOC_DQBUF: {
            auto* buf = static_cast<v4l2_buffer*>(arg);
            buf->index = m_dequeued;
            buf->bytesused = kStride * kHeight;
            return 0;
        }
        case VIDIOC_QBUF:
        case VIDIOC_STREAMON:
        case VIDIOC_STREAMOFF:
            return 0;
        default:
            errno = EINVAL;
            return -1;
        }
    }
    void* Map(std::size_t, std::int64_t offset) override {
        return static_cast<std::size_t>(offset / 4096) < kBuffers ? m_memory[offset / 4096].data()
                                                                  : MAP_FAILED;
    }
    void Unmap(void*, std::size_t) override {}
    Ready Wait(int, int) override {
        ++m_waitCalls;
        // A source that never gives up is ended here, so that its test fails rather than hangs.
        if (m_waitCalls > 1000)
            return Ready::Woken;
        return m_waits[std::min<std::size_t>(m_waitCalls - 1, m_waits.size() - 1)];
    }
    int WaitCalls() const { return m_waitCalls; }

private:
    std::vector<Ready> m_waits;
    unsigned m_dequeued;
    std::vector<BYTE> m_memory[kBuffers];
    int m_waitCalls = 0;
};

} // namespace

TEST(V4l2Source, AReadEndsWithAFrameAnInterruptionOrLoss) {
    const int limit = CV4l2Source::kWaitsBeforeLoss;
    std::vector<Ready> slowThenFrame(static_cast<std::size_t>(limit - 1), Ready::Timeout);
    slowThenFrame.push_back(Ready::Frame);
    struct Case {
        const char* what;
        std::vector<Ready> waits;
        unsigned dequeued;
        FrameResult result;
        int minWaits;
    };
    const Case cases[] = {
        {"a frame", {Ready::Frame}, 2, FrameResult::Frame, 1},
        {"a frame after time-outs short of loss", slowThenFrame, 0, FrameResult::Frame, limit},
        {"woken by the owner", {Ready::Woken}, 0, FrameResult::Interrupted, 1},
        {"hung up", {Ready::Error}, 0, FrameResult::Lost, 1},
        {"no frame any more", {Ready::Timeout}, 0, FrameResult::Lost, limit},
        {"a buffer that is not ours", {Ready::Frame}, kBuffers + 3, FrameResult::Lost, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto owned = std::make_unique<CScriptedDevice>(c.waits, c.dequeued);
        CScriptedDevice* device = owned.get();
        auto source = CV4l2Source::Open(std::move(owned));
        ASSERT_TRUE(source);
        EXPECT_EQ(source->Size().cx, kWidth);
        ASSERT_TRUE(source->Start());
        std::vector<BYTE> frame(kWidth * kHeight * 3, 0xEE);
        EXPECT_EQ(source->ReadFrame(frame.data()), c.result);
        EXPECT_GE(device->WaitCalls(), c.minWaits);
        if (c.result == FrameResult::Frame) {
            // Bottom-up: the device's last row comes first, and the padding is left out.
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth * 3; ++x)
                    ASSERT_EQ(frame[static_cast<std::size_t>(y) * kWidth * 3 + x], kHeight - y)
                        << y << "," << x;
        }
    }
}
