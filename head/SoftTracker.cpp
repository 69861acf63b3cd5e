/*
 * Keeps up to ten tracking and overlay requests in slots and runs them over each frame.
 * SoftTrackingCommand feeds command blocks under the tracker lock. A block's object, command and
 * camera give its slot key; Take claims a slot and records it in m_active, and Free returns it.
 * SoftTrackingFrame runs one pass per frame under that lock, drawing overlays and moving each
 * tracked object by a motion detector or a colour search. It then calls the motion listeners
 * outside that lock. The frame height a pass stores is what the next INIT_TRACK uses to flip rows.
 */
#include "head/SoftTracker.h"

#include "common/Clock.h"
#include "head/HeadEngine.h"
#include "head/TrackOverlay.h"
#include "head/TrackParameters.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>

namespace {

constexpr int kSlots = 10;
constexpr int kFreeKey = -1;
constexpr int kTextBytes = 256; // 255 characters and the terminating zero

class CSoftTracker {
public:
    CSoftTracker() {
        for (auto& slot : m_slots)
            slot.key = kFreeKey;
        std::fill(std::begin(m_active), std::end(m_active), -1);
    }

    int Command(void* data, int size, int* bytes, const char* text);
    int FramePass(BYTE* data, int width, int height, ITrackRowWatcher* watcher, std::uint32_t now,
                  const CMotionDetector::HeadSample& head);
    MotionGridInfo Grid() const { return m_detector.Grid(); }

private:
    // Example: object 3 on the left monitor gives 768 plus the code, on any other camera 65536
    // more, so one object can hold a track and each overlay kind in separate slots.
    int Key(int objectId, int code, int camera) const {
        return objectId * 256 + code + (camera != m_parameters.LEFT_MONITOR_ID ? 65536 : 0);
    }
    int Find(int key) const;
    int Take(int key);
    void Free(int slot);
    int FindAtPoint(int x, int y) const;
    bool AnyMotionSlot() const;
    void DrawLastCommand();
    void TrackSlot(int slot, std::uint32_t now, const CMotionDetector::HeadSample& head);
    void ColourStep(TrackCommandBlock& s, std::int32_t keptUpdate);

    TrackParameterBlock& m_parameters = TrackInternal::ParameterBlock();
    TrackCommandBlock m_slots[kSlots];
    int m_active[kSlots]; // slot numbers in the order they were taken, -1 for an empty entry
    // Text of a DRAW_OVERLAY_TEXT slot, indexed by slot number and cleared when the slot is freed.
    char m_texts[kSlots][kTextBytes] = {};
    TrackFrame m_frame;
    // -2 until the first command, -1 after a rejected or unrecognised one, else the last command
    // code; DrawLastCommand shows it.
    int m_lastCommand = -2;
    // 0 with no capture pending, a GET_* code while one is pending, -1 when no slot had room;
    // GET_CAPTURE_FLAG reports it.
    int m_captureState = 0;
    CColourSearch m_search;
    CMotionDetector m_detector;

public:
    // Taken only with the tracker's lock; a frame pass reads these first without the head engine.
    bool MotionAnalysisDue(std::uint32_t now) const { return AnyMotionSlot() && m_detector.AnalysisDue(now); }
    // After a frame pass: a tracked object reports motion.
    bool AnyObjectReportsMotion() const;
};

// The motion listeners; a call runs under the lock, so that a removal waits for it.
struct MotionListeners {
    std::mutex lock;
    std::map<int, std::function<void()>> listeners;
    int lastId = 0;
    std::atomic<bool> any{false};
};

MotionListeners& Listeners() {
    static MotionListeners listeners;
    return listeners;
}

CSoftTracker& Tracker() {
    static CSoftTracker tracker;
    return tracker;
}

int CSoftTracker::Find(int key) const {
    for (int i = 0; i < kSlots; ++i)
        if (m_slots[i].key == key)
            return i;
    return -1;
}

// An existing slot for the key is reused in place and keeps its m_active entry. Otherwise the
// first free slot goes into the first empty m_active entry; its key is set only when the caller
// copies its block in, and -1 means no slot or no entry was free.
int CSoftTracker::Take(int key) {
    int slot = Find(key);
    if (slot >= 0)
        return slot;
    for (int i = 0; i < kSlots; ++i) {
        if (m_slots[i].key != kFreeKey)
            continue;
        for (int& entry : m_active) {
            if (entry < 0) {
                entry = i;
                return i;
            }
        }
        return -1;
    }
    return -1;
}

// The slot's rectangle and other fields stay; only the key, the text and its m_active entry are
// cleared.
void CSoftTracker::Free(int slot) {
    m_slots[slot].key = kFreeKey;
    m_texts[slot][0] = '\0';
    for (int& entry : m_active)
        if (entry == slot)
            entry = -1;
}

// Only slots in use: a freed slot keeps its old rectangle, which must not be hit.
int CSoftTracker::FindAtPoint(int x, int y) const {
    for (int i = 0; i < kSlots; ++i) {
        const TrackCommandBlock& s = m_slots[i];
        if (s.key != kFreeKey && s.x1 <= x && x <= s.x2 && s.y1 <= y && y <= s.y2)
            return i;
    }
    return -1;
}

// -2 is motion seen by the detector; a positive result comes from a colour search that found its
// object.
bool CSoftTracker::AnyObjectReportsMotion() const {
    for (int entry : m_active)
        if (entry >= 0 && m_slots[entry].command == TRACK &&
            (m_slots[entry].result == -2 || m_slots[entry].result > 0))
            return true;
    return false;
}

bool CSoftTracker::AnyMotionSlot() const {
    for (int entry : m_active)
        if (entry >= 0 && m_slots[entry].command == TRACK && m_slots[entry].colour == kTrackMotion)
            return true;
    return false;
}

// Returns 0 only for a wrong size or a null block; every other call returns 1, and *bytes is the
// block size only when a block was copied back into data, else 0.
int CSoftTracker::Command(void* data, int size, int* bytes, const char* text) {
    int ignored = 0;
    int& count = bytes ? *bytes : ignored;
    m_lastCommand = -1;
    count = 0;
    // A rejected call leaves m_lastCommand at -1, so the frame shows that it was called with
    // error.
    if (size != static_cast<int>(sizeof(TrackCommandBlock)) || !data)
        return 0;
    TrackCommandBlock b;
    std::memcpy(&b, data, sizeof b);
    const int full = static_cast<int>(sizeof b);

    switch (b.command) {
    case INIT_TRACK: {
        m_lastCommand = INIT_TRACK;
        b.command = TRACK;
        b.key = Key(b.objectId, TRACK, b.camera);
        // Key and result from the caller are discarded; the tracker sets them.
        b.reserved12 = b.updateTime = b.reserved20 = b.result = 0;
        // Callers give window rows (top-down); frames count rows from the bottom.
        b.centreY = m_parameters.IMAGE_Y_SIZE - b.centreY;
        b.auxY = m_parameters.IMAGE_Y_SIZE - b.auxY;
        // A motion object starts at result -3 with the detector's peak reset.
        if (b.colour == kTrackMotion) {
            b.result = -3;
            m_detector.Peak() = 0;
        }
        // Initialising a key already in use overwrites its slot; with no slot free nothing is
        // stored and count stays 0.
        int slot = Take(b.key);
        if (slot >= 0) {
            m_slots[slot] = b;
            std::memcpy(data, &b, sizeof b);
            count = full;
        }
        break;
    }
    case TRACK: {
        m_lastCommand = TRACK;
        int slot = Find(Key(b.objectId, TRACK, b.camera));
        if (slot >= 0) {
            std::memcpy(data, &m_slots[slot], sizeof b);
            count = full;
        }
        break;
    }
    case STOP_TRACK: {
        m_lastCommand = STOP_TRACK;
        int slot = -1;
        // Object id -1 picks the first used slot whose rectangle holds (centreX, centreY),
        // compared as given, without the row flip INIT_TRACK applies.
        if (b.objectId == -1) {
            int hit = FindAtPoint(b.centreX, b.centreY);
            if (hit >= 0)
                slot = Find(m_slots[hit].key);
        } else {
            slot = Find(Key(b.objectId, TRACK, b.camera));
        }
        if (slot >= 0) {
            // The caller gets the slot's last state before it is freed.
            std::memcpy(data, &m_slots[slot], sizeof b);
            Free(slot);
            count = full;
        }
        break;
    }
    case DRAW_OVERLAY_RECT:
    case DRAW_OVERLAY_TEXT:
    case DRAW_REC_SIGN: {
        m_lastCommand = b.command;
        // The key uses the draw command itself, so a repeated draw for the same object and camera
        // replaces the earlier one.
        b.key = Key(b.objectId, b.command, b.camera);
        b.reserved12 = b.updateTime = b.reserved20 = b.result = 0;
        int slot = Take(b.key);
        if (slot >= 0) {
            m_slots[slot] = b;
            if (b.command == DRAW_OVERLAY_TEXT) {
                const char* from = text ? text : "";
                // At most 255 characters are kept; a null text stores an empty string.
                std::size_t length = strnlen(from, kTextBytes - 1);
                std::memcpy(m_texts[slot], from, length);
                m_texts[slot][length] = '\0';
            }
            std::memcpy(data, &b, sizeof b);
            count = full;
        }
        break;
    }
    case CLEAR_OVERLAY_RECT:
    case CLEAR_OVERLAY_TEXT:
    case CLEAR_REC_SIGN: {
        m_lastCommand = b.command;
        // Each clear is mapped to its draw command to find the slot that draw created.
        const int draw = b.command == CLEAR_OVERLAY_RECT   ? DRAW_OVERLAY_RECT
                         : b.command == CLEAR_OVERLAY_TEXT ? DRAW_OVERLAY_TEXT
                                                           : DRAW_REC_SIGN;
        int slot = Find(Key(b.objectId, draw, b.camera));
        if (slot >= 0) {
            std::memcpy(data, &m_slots[slot], sizeof b);
            Free(slot);
            count = full;
        }
        break;
    }
    case GET_CAPTURE_FLAG: {
        m_lastCommand = GET_CAPTURE_FLAG;
        b.result = m_captureState;
        std::memcpy(data, &b, sizeof b);
        count = full;
        // A state of 1 or below zero is reported once and then cleared; a pending request code
        // stays.
        if (m_captureState < 0 || m_captureState == 1)
            m_captureState = 0;
        break;
    }
    case GET_IMAGE:
    case GET_RECT:
    case GET_GRID: {
        m_lastCommand = b.command;
        const int key = Key(b.objectId, b.command, b.camera);
        if (m_captureState == 0) {
            // Nothing here ever delivers an image: the request stays pending until asked again.
            // The slot is only looked for, not taken: an untaken slot in the frame pass would be
            // processed with whatever it held before.
            bool room = Find(key) >= 0 || Find(kFreeKey) >= 0;
            m_captureState = room ? b.command : -1;
        } else if (Find(key) < 0) {
            m_captureState = 0;
        }
        break;
    }
    default:
        break;
    }
    return 1;
}

// Called only when no slot is active; a code at or past kTrackNameSlots draws nothing, and the
// extra zero byte ends a name that fills all kTrackNameBytes.
void CSoftTracker::DrawLastCommand() {
    if (m_lastCommand == -2) {
        DrawVectorText(5, 5, 6, 6, 15, "Never called", m_frame);
    } else if (m_lastCommand == -1) {
        DrawVectorText(5, 5, 6, 6, 15, "Called with error", m_frame);
    } else if (m_lastCommand < kTrackNameSlots) {
        char name[kTrackNameBytes + 1] = {};
        std::memcpy(name, m_parameters.commandNames[m_lastCommand], kTrackNameBytes);
        DrawVectorText(5, 5, 6, 6, 15, name, m_frame);
    }
}

int CSoftTracker::FramePass(BYTE* data, int width, int height, ITrackRowWatcher* watcher, std::uint32_t now,
                            const CMotionDetector::HeadSample& head) {
    m_frame = {data, width, height, watcher};
    // The next INIT_TRACK flips rows by this height; for example, centreY 100 in a 480-row frame
    // becomes 380.
    m_parameters.IMAGE_X_SIZE = width;
    m_parameters.IMAGE_Y_SIZE = height;
    if (m_parameters.DRAWBBOX &&
        std::all_of(std::begin(m_active), std::end(m_active), [](int e) { return e < 0; }))
        DrawLastCommand();
    // Slots run in m_active order, so a later entry draws over an earlier one; a TRACK slot is
    // changed through TrackSlot, not through s.
    for (int entry : m_active) {
        if (entry < 0)
            continue;
        const TrackCommandBlock& s = m_slots[entry];
        switch (s.command) {
        case TRACK:
            TrackSlot(entry, now, head);
            break;
        case DRAW_OVERLAY_RECT:
            DrawRect(s.colour, s.x1, s.y1, s.x2, s.y2, m_frame);
            break;
        case DRAW_OVERLAY_TEXT:
            DrawVectorText(s.x1, s.y1, s.x2, s.y2, s.colour, m_texts[entry], m_frame);
            break;
        case DRAW_REC_SIGN:
            DrawRecSign(m_frame);
            break;
        default:
            break;
        }
    }
    // The watcher lives for this pass only.
    m_frame.watcher = nullptr;
    return 1;
}

// A camera other than RIGHT_MONITOR_ID uses the left colour centres. Picking writes the measured
// colour into those shared centres, so later colour-box slots on the same side search for it too.
void CSoftTracker::ColourStep(TrackCommandBlock& s, std::int32_t keptUpdate) {
    const bool right = s.camera == m_parameters.RIGHT_MONITOR_ID;
    std::int32_t& hCentre = right ? m_parameters.Hcenter_R : m_parameters.Hcenter_L;
    std::int32_t& sCentre = right ? m_parameters.Scenter_R : m_parameters.Scenter_L;
    std::int32_t& vCentre = right ? m_parameters.Vcenter_R : m_parameters.Vcenter_L;
    const std::int32_t boxRadius =
        right ? PackHsv(m_parameters.Hradius_R, m_parameters.Sradius_R, m_parameters.Vradius_R)
              : PackHsv(m_parameters.Hradius_L, m_parameters.Sradius_L, m_parameters.Vradius_L);
    bool picks = false;
    if (s.colour == kTrackPickColour) {
        int c0 = 0, c1 = 0, c2 = 0;
        NeighbourhoodMean(m_frame, s.centreX, s.centreY, std::max(1, m_parameters.NBD_RADIUS), c0, c1, c2);
        const TrackHsv hsv = HsvOfBytes(c0, c1, c2);
        hCentre = hsv.h;
        sCentre = hsv.s;
        vCentre = hsv.v;
        s.colour = PackHsv(hsv.h, hsv.s, hsv.v);
        s.radius = boxRadius;
        picks = true;
    } else if (s.colour == kTrackColourBox) {
        s.colour = PackHsv(hCentre, sCentre, vCentre);
        s.radius = boxRadius;
    }

    m_search.Load(s);
    const bool draw = m_parameters.DRAWBBOX != 0;
    // On a failed search the update time goes back to the last successful pass, and the colour and
    // radius go back to their initial values, so the next frame searches for the original colour.
    if (!m_search.Search(m_frame, m_parameters, draw)) {
        s.updateTime = keptUpdate;
        s.colour = s.initialColour;
        s.radius = s.initialRadius;
        s.result = -1;
        return;
    }
    m_search.StoreInto(s);
    // Only a picked colour with statistics is replaced by the measured one, which becomes the
    // initial colour and moves the start point to the current centre.
    if (!m_search.StatisticsEmpty() && picks) {
        s.colour = s.initialColour = m_search.StatisticsColour();
        s.radius = s.initialRadius = m_search.StatisticsRadius();
        s.startX = s.centreX;
        s.startY = s.centreY;
    }
    // -1 becomes 3 and 0 becomes 1. 1 becomes 2 once the centre has left the start by more than a
    // third of the box, e.g. over 30 pixels for a box 90 wide. Other results stay.
    switch (s.result) {
    case -1:
        s.result = 3;
        break;
    case 0:
        s.result = 1;
        break;
    case 1:
        if (std::abs(s.startX - s.centreX) > (s.x2 - s.x1) / 3 ||
            std::abs(s.startY - s.centreY) > (s.y2 - s.y1) / 3)
            s.result = 2;
        break;
    default:
        break;
    }
    // Found only away from the last centre: the centre moved, but this frame does not count as found.
    if (m_search.SeedResult() > std::max(1, m_parameters.FIND_STEP))
        s.result = -1;
}

// Works on a copy and writes it back; keptUpdate lets a failed colour search restore the previous
// update time.
void CSoftTracker::TrackSlot(int slot, std::uint32_t now, const CMotionDetector::HeadSample& head) {
    TrackCommandBlock s = m_slots[slot];
    const std::int32_t keptUpdate = s.updateTime;
    s.updateTime = static_cast<std::int32_t>(now);

    // The slot holds -3 and the new time while the detector runs. Analysis needs a head sample
    // taken for this frame and a due analysis. -2 marks motion; any answer but -3 replaces the
    // slot with the detector's mover, whose colour, unless kTrackMotion, is searched below in the
    // same pass.
    if (s.colour == kTrackMotion) {
        s.result = -3;
        m_slots[slot] = s;
        int found = -3;
        if (head.asked && m_detector.AnalysisDue(now))
            found = m_detector.Analyse(m_frame, m_parameters, m_search, now, head);
        if (found == -2) {
            s.result = -2;
        } else if (found != -3) {
            // A mover went far enough: from now on it is followed by its colour.
            s = m_detector.Mover();
            s.result = -1;
        }
        m_slots[slot] = s;
        DrawSensitivityGauge(TrackInternal::Sensitivity(m_parameters), m_detector.Level(), m_detector.Peak(),
                             s.result, m_frame);
    }
    if (s.colour != kTrackMotion) {
        ColourStep(s, keptUpdate);
        // The size records which frame the result belongs to.
        s.width = m_frame.width;
        s.height = m_frame.height;
        m_slots[slot] = s;
    }
}

} // namespace

// Commands and frame passes share TrackerLock, so a command never lands in the middle of a pass.
int SoftTrackingCommand(void* block, int size, int* bytes, const char* text) {
    std::lock_guard guard(TrackInternal::TrackerLock());
    return Tracker().Command(block, size, bytes, text);
}

// The second argument is ignored.
int SoftTrackingFrame(BYTE* frame, int, int width, int height) {
    return SoftTrackingFrame(frame, width, height, nullptr);
}

int SoftTrackingFrame(BYTE* frame, int width, int height, ITrackRowWatcher* watcher) {
    if (!frame || width <= 0 || height <= 0)
        return 0;
    // One time stamp serves the due check and the whole pass.
    const std::uint32_t now = timeGetTime();
    CSoftTracker& tracker = Tracker();

    // The head engine is asked outside the lock: its answer can take a request to the head service.
    CMotionDetector::HeadSample head;
    bool due = false;
    {
        std::lock_guard guard(TrackInternal::TrackerLock());
        // A slot added or removed between the two locks costs at most an unused sample or a
        // skipped analysis: the pass checks head.asked and AnalysisDue again.
        due = tracker.MotionAnalysisDue(now);
    }
    if (due) {
        head.asked = true;
        int* p = head.position;
        head.answered = HeadWatchPosition(p[0], p[1], p[2], p[3], p[4]);
        HeadEngineState engine = HeadEngineSettings();
        head.degreesPerImage[0] = engine.degreesPerImage[0];
        head.degreesPerImage[1] = engine.degreesPerImage[2];
    }

    bool motion = false;
    {
        std::lock_guard guard(TrackInternal::TrackerLock());
        tracker.FramePass(frame, width, height, watcher, now, head);
        // The atomic flag skips the motion check when no listener exists, without taking the
        // listeners' lock.
        motion = Listeners().any.load() && tracker.AnyObjectReportsMotion();
    }
    // Listeners run outside the tracker lock, in rising id order, once per frame that reports
    // motion; one that added or removed a listener would block on this same non-recursive mutex.
    if (motion) {
        MotionListeners& l = Listeners();
        std::lock_guard guard(l.lock);
        for (auto& [id, listener] : l.listeners)
            listener();
    }
    return 1;
}

// Ids start at 1 and rise with each addition, so a removed id is never handed out again.
int SoftTrackingAddMotionListener(std::function<void()> listener) {
    MotionListeners& l = Listeners();
    std::lock_guard guard(l.lock);
    const int id = ++l.lastId;
    l.listeners.emplace(id, std::move(listener));
    l.any = true;
    return id;
}

// Removing an unknown id changes nothing; the flag drops when the last listener goes.
void SoftTrackingRemoveMotionListener(int id) {
    MotionListeners& l = Listeners();
    std::lock_guard guard(l.lock);
    l.listeners.erase(id);
    l.any = !l.listeners.empty();
}

// The grid is read under the tracker lock, so it is never taken in the middle of a pass.
MotionGridInfo SoftTrackingMotionGrid() {
    std::lock_guard guard(TrackInternal::TrackerLock());
    return Tracker().Grid();
}
