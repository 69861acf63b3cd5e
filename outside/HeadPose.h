#pragma once
// The pose of one simulated pan/tilt head, published by the head service stand-in in a named
// mapping per head and read by the synthetic camera, so that the camera sees what the head points
// at. Both sides use only what is declared here.
//
// Layout (32 bytes, native byte order, one mapping per head named HeadPoseMappingName(handle)):
//   offset 0  uint32 seq   sequence counter: odd while the writer updates, even when stable
//   offset 4  uint32 zero  reserved
//   offset 8  double pan   degrees; grows to the left as seen by the camera
//   offset 16 double tilt  degrees; grows downwards as seen by the camera
//   offset 24 double zoom  percent, 100 = no magnification
// A fresh (all-zero) mapping reads as pan 0, tilt 0, zoom 100.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

namespace outside {

struct HeadPoseRecord {
    std::uint32_t seq = 0;
    std::uint32_t reserved = 0;
    double pan = 0.0;
    double tilt = 0.0;
    double zoom = 0.0;
};
static_assert(sizeof(HeadPoseRecord) == 32);
static_assert(offsetof(HeadPoseRecord, pan) == 8 && offsetof(HeadPoseRecord, zoom) == 24);

struct HeadPose {
    double pan = 0.0;
    double tilt = 0.0;
    double zoom = 100.0;
};

inline std::string HeadPoseMappingName(int handle) {
    return "CorvantaHeadPose_" + std::to_string(handle);
}

// Single writer per record (the service). Seqlock: readers retry while a write is in progress. The
// fields are stored with release and loaded with acquire, which orders them against the counter
// without fences (ThreadSanitizer does not understand fences).
inline void WriteHeadPose(HeadPoseRecord* record, const HeadPose& pose) {
    std::atomic_ref<std::uint32_t> seq(record->seq);
    // Odd while writing; a counter left odd by a writer that died mid-update (the mapping outlives
    // it while a camera holds it) is taken over as it is, so the record becomes readable again.
    const std::uint32_t writing = seq.load(std::memory_order_relaxed) | 1u;
    seq.store(writing, std::memory_order_relaxed);
    std::atomic_ref<double>(record->pan).store(pose.pan, std::memory_order_release);
    std::atomic_ref<double>(record->tilt).store(pose.tilt, std::memory_order_release);
    std::atomic_ref<double>(record->zoom).store(pose.zoom, std::memory_order_release);
    seq.store(writing + 1, std::memory_order_release);
}

// False when no stable copy could be read within 50 ms (a writer that died mid-update). A writer
// that is merely preempted between its stores holds the counter odd for a scheduler slice or more on
// a loaded machine, so the reader yields its core while it waits rather than giving up after a spin.
// A reader that reads the record again and again (every frame) passes stuck: the odd counter it gave
// up on is kept there, and while the record still holds that counter the read fails at once.
inline bool ReadHeadPose(HeadPoseRecord* record, HeadPose& pose, std::uint32_t* stuck = nullptr) {
    std::atomic_ref<std::uint32_t> seq(record->seq);
    std::chrono::steady_clock::time_point giveUpAt{};
    for (unsigned attempt = 0;; ++attempt) {
        std::uint32_t before = seq.load(std::memory_order_acquire);
        if ((before & 1u) == 0) {
            HeadPose p;
            p.pan = std::atomic_ref<double>(record->pan).load(std::memory_order_acquire);
            p.tilt = std::atomic_ref<double>(record->tilt).load(std::memory_order_acquire);
            p.zoom = std::atomic_ref<double>(record->zoom).load(std::memory_order_acquire);
            if (seq.load(std::memory_order_relaxed) == before) {
                if (before == 0 && p.zoom == 0.0)
                    p.zoom = 100.0;
                pose = p;
                return true;
            }
        }
        if (stuck && (before & 1u) && before == *stuck)
            return false;
        if (attempt < 64)
            continue;
        auto now = std::chrono::steady_clock::now();
        if (giveUpAt == std::chrono::steady_clock::time_point{}) {
            giveUpAt = now + std::chrono::milliseconds(50);
        } else if (now >= giveUpAt) {
            if (stuck && (before & 1u))
                *stuck = before;
            return false;
        }
        std::this_thread::yield();
    }
}

} // namespace outside
