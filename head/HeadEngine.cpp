/*
 * Turns image pixels into moves of a pan/tilt head, and head readings back into head units. All
 * engine state lives in one function-local Engine behind a single mutex. The head client pointer
 * is atomic, and the cache of the last position answer is a separate object with its own lock. A
 * conversion goes from pixels to degrees (degrees per image divided by the frame size) and from
 * degrees to head units (times the axis scale); Factor combines the two into head units per pixel.
 * Each move computes its target and updates the recorded position under the engine lock, then
 * releases the lock before calling the client. The frame size is read fresh on each call.
 */
#include "head/HeadEngine.h"

#include "common/Clock.h"
#include "head/Tiltrax.h"
#include "head/TrackParameters.h"
#include "head/VisionDevice.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <strings.h>

namespace {

// Defaults by axis index: the pan indexes 0, 2 and 4 get 44.76 and the tilt indexes 1 and 3 get
// 38.6.
constexpr float kDefaultDegreesPerImage[kHeadAxisCount] = {44.76f, 38.6f, 44.76f, 38.6f, 44.76f};
// Factors and scales at or below this size count as zero, which prevents dividing by a near-zero
// value.
constexpr float kMinFactor = 0.00001f;
constexpr float kMinGain = 2.0f; // the range TRACK_FAST and TRACK_SLOW keep the gains in
constexpr float kMaxGain = 7.0f;

struct Engine {
    std::mutex lock;
    HeadEngineState state;
    HeadEngineRecord record;
    // Indexed by axis id 4..8, so entries 0..3 are never used.
    std::int32_t home[9] = {}; // by axis id
    bool calibrated = false;
    bool fixating = false;
    // Set by FIXATE from the command's object; read through HeadFollowedObject.
    int followed = 0;
    int lastFollowed = 0;
    std::int32_t lastUpdateRight = 0;
    std::int32_t lastUpdateLeft = 0;
};

Engine& TheEngine() {
    // A function-local static is built on first use, and that build is thread-safe, so no setup
    // call has to come first.
    static Engine engine;
    return engine;
}

// Atomic because the client is set from one thread and read from the moving and tracking threads
// without the engine lock.
std::atomic<CTiltrax*> g_client{nullptr};

// The last answer HeadWatchPosition had, in degrees as the head service gave it.
struct WatchedPosition {
    std::mutex lock;
    CTiltrax* client = nullptr; // null: no answer to give again
    long long commands = 0;     // the client's count before it was asked
    float pan = 0.0f, tilt = 0.0f;
    std::int64_t askedAt = 0;   // the last ask
    // askedAt minus sameSince is how long the same answer has lasted; HeadWatchPosition compares
    // it with kHeadStillMs.
    std::int64_t sameSince = 0; // the first ask that gave this position
};

WatchedPosition& Watched() {
    static WatchedPosition watched;
    return watched;
}

// Float to int, truncating toward zero; values beyond int (or not a number) cannot come from a sane
// head, and converting them would be undefined.
int Trunc(float value) {
    // 2.0e9 is below INT_MAX (about 2.147e9), so every value that reaches the cast fits. For
    // example, -3.7 becomes -3, 2.5e9 becomes INT_MAX, and NaN becomes 0.
    if (!(std::fabs(value) < 2.0e9f))
        return std::isnan(value)
                   ? 0
                   : (value < 0 ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max());
    return static_cast<int>(value);
}

int Round(float value) {
    // std::round rounds halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
    return Trunc(std::round(value));
}

struct FrameSize {
    int width = 0;
    int height = 0;
};

// Read at the moment of use: the tracker keeps them equal to the frame it last saw.
FrameSize CurrentFrameSize() {
    CTrackParameters parameters;
    return {parameters->IMAGE_X_SIZE, parameters->IMAGE_Y_SIZE};
}

int AxisIndex(int axisId) {
    // Maps ids 4..8 to indexes 0..4, for example 8 to 4; every other id gives -1.
    return axisId >= HEAD_AXIS_RIGHT_PAN && axisId <= HEAD_AXIS_HEAD_PAN ? axisId - HEAD_AXIS_RIGHT_PAN : -1;
}

bool IsPanAxis(int axisId) {
    return axisId == HEAD_AXIS_RIGHT_PAN || axisId == HEAD_AXIS_LEFT_PAN || axisId == HEAD_AXIS_HEAD_PAN;
}

float Factor(const HeadEngineState& state, const FrameSize& frame, int axisId) {
    int i = AxisIndex(axisId);
    if (i < 0)
        return 0.0f;
    // Pan axes divide by the frame width, tilt axes by its height.
    int size = IsPanAxis(axisId) ? frame.width : frame.height;
    if (size == 0)
        return 0.0f;
    // Head units per pixel. With scale 1.56, 44.76 degrees and a width of 640: 1.56 * 44.76 / 640
    // is about 0.1091.
    return state.scale[i] * state.degreesPerImage[i] / static_cast<float>(size);
}

float Degrees(float degreesPerImage, int size, int pixels) {
    // For example, 320 pixels of a 640-wide frame at 44.76 degrees gives 22.38 degrees; a frame
    // size of 0 gives 0.
    return size == 0 ? 0.0f : static_cast<float>(pixels) * degreesPerImage / static_cast<float>(size);
}

int UnitsToPixels(float factor, int units) {
    // For example, 10 units at factor 0.1091 is 91.66 pixels, truncated to 91.
    return std::fabs(factor) > kMinFactor ? Trunc(static_cast<float>(units) / factor) : 0;
}

int PixelsToUnits(float factor, int pixels) {
    // For example, 100 pixels at factor 0.1091 is 10.91 units, truncated to 10.
    return std::fabs(factor) > kMinFactor ? Trunc(static_cast<float>(pixels) * factor) : 0;
}

int Clamp(const HeadEngineState& state, int axisId, int value) {
    int i = AxisIndex(axisId);
    if (i < 0)
        return value;
    // The maximum is applied first and the minimum second, so if the minimum exceeds the maximum
    // the minimum wins. An unknown axis passes through unclamped.
    if (value > state.maximum[i])
        value = state.maximum[i];
    if (value < state.minimum[i])
        value = state.minimum[i];
    return value;
}

CTiltrax* Client() {
    return g_client.load();
}

} // namespace

void HeadEngineState::SelectHeadModel(const std::string& name) {
    for (const auto& model : models) {
        // The first model whose name matches wins. Indexes 1 and 3 are the tilt axes and take
        // tiltScale; all others take panScale.
        if (strcasecmp(name.c_str(), model.name) == 0) {
            for (int i = 0; i < kHeadAxisCount; ++i)
                scale[i] = (i == 1 || i == 3) ? model.tiltScale : model.panScale;
            return;
        }
    }
}

HeadEngineState HeadEngineSettings() {
    Engine& e = TheEngine();
    std::lock_guard guard(e.lock);
    // Callers receive a copy, so they can read several fields that agree with each other without
    // holding the lock.
    return e.state;
}

void HeadEngineChange(const std::function<void(HeadEngineState&)>& change) {
    Engine& e = TheEngine();
    std::lock_guard guard(e.lock);
    // The change runs while the engine lock is held. The mutex is not recursive, so the change
    // must not call engine functions that lock, and it must not call the head client.
    change(e.state);
}

void HeadEngineSetClient(CTiltrax* client) {
    g_client.store(client);
    // Another client's answers are not given again.
    WatchedPosition& w = Watched();
    std::lock_guard guard(w.lock);
    // Clearing the cached client makes the next HeadWatchPosition ask the head.
    w.client = nullptr;
}

void HeadEngineInit(const std::string&) {
    Engine& e = TheEngine();
    std::lock_guard guard(e.lock);
    HeadEngineState& s = e.state;
    for (int i = 0; i < kHeadAxisCount; ++i) {
        // Index i names axis id 4 + i.
        s.axisId[i] = HEAD_AXIS_RIGHT_PAN + i;
        s.configuredHome[i] = 0;
        s.nudge[i] = 20;
        s.degreesPerImage[i] = kDefaultDegreesPerImage[i];
        s.baseGain[i] = 4.0f;
    }
    s.tolerance = 3;
    s.stepMode = 0;
    s.lights = 1;
}

void HeadResetScales() {
    HeadEngineChange([](HeadEngineState& s) {
        for (int i = 0; i < kHeadAxisCount; ++i)
            s.scale[i] = (i == 1 || i == 3) ? -1.0f : 1.0f;
    });
}

void HeadSelectModel(const std::string& name) {
    Engine& e = TheEngine();
    std::lock_guard guard(e.lock);
    // The snapshot keeps the old scales for the conversion below. Everything runs under one lock,
    // so no move can fall between the scale change and the conversion.
    const HeadEngineState before = e.state;
    e.state.SelectHeadModel(name);
    // Head units of axis index i, taken at the old scale, at the new one.
    auto convert = [&](int i, std::int32_t& units) {
        const float from = before.scale[i];
        const float to = e.state.scale[i];
        if (from != to && std::fabs(from) > kMinFactor)
            units = Round(static_cast<float>(units) / from * to);
    };
    convert(0, e.record.rightPan);
    convert(1, e.record.rightTilt);
    convert(2, e.record.leftPan);
    convert(3, e.record.leftTilt);
    convert(4, e.record.headPan);
    for (int axisId = HEAD_AXIS_RIGHT_PAN; axisId <= HEAD_AXIS_HEAD_PAN; ++axisId)
        convert(AxisIndex(axisId), e.home[axisId]);
}

void HeadEngineReset() {
    // Each step takes the lock separately. The homes are not converted when the scales change
    // here, so HeadGoHome reads them at the +-1 scales. HeadGoHome updates the record, which the
    // last step then stores as home.
    HeadResetScales();
    HeadGoHome();
    {
        Engine& e = TheEngine();
        std::lock_guard guard(e.lock);
        e.calibrated = true;
    }
    HeadStoreCurrentAsHome();
}

float HeadSetSpeed(double speed) {
    if (!std::isfinite(speed))
        speed = 6.0;
    // For example, speed 10 gives 2, speed 6 gives 4 and speed 1 gives 6.5. Speeds below 0 would
    // exceed 7 and are clamped to 7.
    double gain = (10.0 - speed) / 2.0 + 2.0;
    float kept =
        static_cast<float>(std::clamp(gain, static_cast<double>(kMinGain), static_cast<double>(kMaxGain)));
    HeadEngineChange([kept](HeadEngineState& s) {
        // Only indexes 0..3, the camera axes; the head-pan gain at index 4 is left as it was.
        for (int i = 0; i < 4; ++i)
            s.baseGain[i] = kept;
    });
    return kept;
}

float PixelsToDegreesX(int pixels) {
    FrameSize frame = CurrentFrameSize();
    // Pan uses index 0 (right pan) with the width; PixelsToDegreesY uses index 1 (right tilt) with
    // the height.
    return Degrees(HeadEngineSettings().degreesPerImage[0], frame.width, pixels);
}

float PixelsToDegreesY(int pixels) {
    FrameSize frame = CurrentFrameSize();
    return Degrees(HeadEngineSettings().degreesPerImage[1], frame.height, pixels);
}

float HeadAxisFactor(int axisId) {
    FrameSize frame = CurrentFrameSize();
    // The settings copy and the frame size are read separately, so they need not come from the
    // same moment.
    return Factor(HeadEngineSettings(), frame, axisId);
}

int HeadUnitsToPixels(int axisId, int units) {
    return UnitsToPixels(HeadAxisFactor(axisId), units);
}

int PixelsToHeadUnits(int axisId, int pixels) {
    return PixelsToUnits(HeadAxisFactor(axisId), pixels);
}

int ClampToAxisLimits(int axisId, int value) {
    return Clamp(HeadEngineSettings(), axisId, value);
}

void HeadAxisPosition(int axisId, int& value) {
    Engine& e = TheEngine();
    std::lock_guard guard(e.lock);
    // An id outside 4..8 leaves value unchanged.
    switch (axisId) {
    case HEAD_AXIS_RIGHT_PAN:
        value = e.record.rightPan;
        break;
    case HEAD_AXIS_RIGHT_TILT:
        value = e.record.rightTilt;
        break;
    case HEAD_AXIS_LEFT_PAN:
        value = e.record.leftPan;
        break;
    case HEAD_AXIS_LEFT_TILT:
        value = e.record.leftTilt;
        break;
    case HEAD_AXIS_HEAD_PAN:
        value = e.record.headPan;
        break;
    default:
        break;
    }
}

float FloatAbs(float x) {
    return std::fabs(x);
}

// Only rightPan (head pan) and leftTilt (head tilt) are used; the other arguments are ignored.
void HeadMoveBy(int, int leftTilt, int rightPan, int, int) {
    FrameSize frame = CurrentFrameSize();
    float pan = 0.0f, tilt = 0.0f;
    {
        Engine& e = TheEngine();
        std::lock_guard guard(e.lock);
        const HeadEngineState& s = e.state;
        pan = Degrees(s.degreesPerImage[0], frame.width, rightPan);
        tilt = Degrees(s.degreesPerImage[1], frame.height, leftTilt);
        // A move smaller than one head unit on both axes would not move the head at all: the larger
        // axis goes one full unit.
        float stepPan = std::fabs(1.0f / s.scale[0]);
        float stepTilt = std::fabs(1.0f / s.scale[1]);
        // Example: scale 1.56 gives a pan step of 0.641 degrees, and scale -2.16 a tilt step of
        // 0.463. For pan 0.3 and tilt 0.2, tilt is smaller, so pan becomes 0.641, which rounds to
        // 1 unit. Equal sizes, or a zero on either axis, leave both unchanged.
        if (pan != 0.0f && tilt != 0.0f && std::fabs(pan) < stepPan && std::fabs(tilt) < stepTilt) {
            if (std::fabs(tilt) < std::fabs(pan))
                pan = std::copysign(stepPan, pan);
            else if (std::fabs(pan) < std::fabs(tilt))
                tilt = std::copysign(stepTilt, tilt);
        }
        // The record follows every commanded move, so the next tracking move (absolute from the
        // record) continues from here instead of pulling the head back.
        e.record.rightPan += Round(pan * s.scale[0]);
        e.record.rightTilt += Round(tilt * s.scale[1]);
        // The head has one tilt, so the left tilt mirrors the right.
        e.record.leftTilt = e.record.rightTilt;
    }
    // The client is called after the lock is released, because a request can take up to a second.
    if (CTiltrax* client = Client())
        client->move_by(pan, tilt);
}

void HeadMoveTo(int, int leftTilt, int rightPan, int, int) {
    FrameSize frame = CurrentFrameSize();
    float pan = 0.0f, tilt = 0.0f;
    {
        Engine& e = TheEngine();
        std::lock_guard guard(e.lock);
        const HeadEngineState& s = e.state;
        pan = Degrees(s.degreesPerImage[0], frame.width, rightPan);
        tilt = Degrees(s.degreesPerImage[1], frame.height, leftTilt);
        // The record is replaced rather than added to. No clamp is applied on this path.
        e.record.rightPan = Round(pan * s.scale[0]);
        e.record.rightTilt = Round(tilt * s.scale[1]);
        e.record.leftTilt = e.record.rightTilt;
    }
    if (CTiltrax* client = Client())
        client->move_to(pan, tilt);
}

void HeadMoveChannel(char channel, int dx, int dy) {
    if (channel != 'R')
        return;
    FrameSize frame = CurrentFrameSize();
    bool changed = false;
    float pan = 0.0f, tilt = 0.0f;
    {
        Engine& e = TheEngine();
        std::lock_guard guard(e.lock);
        const HeadEngineState& s = e.state;
        // The relative pixel move becomes head units that are added to the record and then
        // clamped. Example: rightPan 0, dx 100, factor 0.1091 gives +10 units.
        int newPan = Clamp(s, HEAD_AXIS_RIGHT_PAN,
                           e.record.rightPan + PixelsToUnits(Factor(s, frame, HEAD_AXIS_RIGHT_PAN), dx));
        int newTilt = Clamp(s, HEAD_AXIS_RIGHT_TILT,
                            e.record.rightTilt + PixelsToUnits(Factor(s, frame, HEAD_AXIS_RIGHT_TILT), dy));
        changed = newPan != e.record.rightPan || newTilt != e.record.rightTilt;
        e.record.rightPan = newPan;
        e.record.rightTilt = newTilt;
        e.record.leftTilt = newTilt;
        // The target is sent as absolute degrees: 10 units at scale 1.56 is 6.41 degrees. Tilt
        // uses index 3, the left tilt scale.
        pan = static_cast<float>(newPan) / s.scale[0];
        tilt = static_cast<float>(newTilt) / s.scale[3];
    }
    // A move blocked entirely by the limits sends nothing to the head.
    if (changed) {
        if (CTiltrax* client = Client())
            client->move_to(pan, tilt);
    }
}

void HeadMoveChannelIfAbove(int tolerance, int& dx, int& dy, char channel) {
    if (channel != 'R')
        return;
    float fx = HeadAxisFactor(HEAD_AXIS_RIGHT_PAN);
    float fy = HeadAxisFactor(HEAD_AXIS_RIGHT_TILT);
    // Each axis is compared in head units, not pixels: with tolerance 3, dx 20 and factor 0.109,
    // 2.18 < 3, so dx becomes 0. The zeroed values also reach the caller. Any channel other than
    // 'R' leaves dx and dy untouched.
    if (std::fabs(static_cast<float>(dx) * fx) < static_cast<float>(tolerance))
        dx = 0;
    if (std::fabs(static_cast<float>(dy) * fy) < static_cast<float>(tolerance))
        dy = 0;
    if (dx != 0 || dy != 0)
        HeadMoveChannel('R', dx, dy);
}

namespace {

void PositionUnits(float pan, float tilt, int& leftPan, int& leftTilt, int& rightPan, int& rightTilt,
                   int& headPan) {
    HeadEngineState s = HeadEngineSettings();
    // Whole degrees first, then scaled.
    int panUnits = Trunc(static_cast<float>(Trunc(pan)) * s.scale[0]);
    int tiltUnits = Trunc(static_cast<float>(Trunc(tilt)) * s.scale[1]);
    leftPan = rightPan = panUnits;
    leftTilt = rightTilt = tiltUnits;
    // Both cameras report the head's values, and head pan is always 0.
    headPan = 0;
}

} // namespace

bool HeadGetPosition(int& leftPan, int& leftTilt, int& rightPan, int& rightTilt, int& headPan) {
    CTiltrax* client = Client();
    float pan = 0.0f, tilt = 0.0f;
    if (!client || !client->get_position(pan, tilt))
        return false;
    PositionUnits(pan, tilt, leftPan, leftTilt, rightPan, rightTilt, headPan);
    return true;
}

bool HeadWatchPosition(int& leftPan, int& leftTilt, int& rightPan, int& rightTilt, int& headPan) {
    CTiltrax* client = Client();
    if (!client)
        return false;
    // The count is read before the ask, so a command sent during the ask changes the count seen by
    // the next call, and that call asks again.
    const long long commands = client->commands_sent();
    const std::int64_t now = TheClock().MonotonicMs();
    WatchedPosition& w = Watched();
    {
        std::lock_guard guard(w.lock);
        // A negative count means the client does not count, so the cache is bypassed. Example:
        // asks at 0 and 250 ms give the same answer, so sameSince is 0 and askedAt is 250; calls
        // are then answered from the cache until 750 ms.
        if (commands >= 0 && w.client == client && w.commands == commands &&
            w.askedAt - w.sameSince >= kHeadStillMs && now - w.askedAt < kHeadWatchRefreshMs) {
            PositionUnits(w.pan, w.tilt, leftPan, leftTilt, rightPan, rightTilt, headPan);
            return true;
        }
    }
    float pan = 0.0f, tilt = 0.0f;
    // The lock is not held during the ask, so concurrent callers may each ask the head.
    const bool answered = client->get_position(pan, tilt);
    {
        std::lock_guard guard(w.lock);
        if (!answered || commands < 0) {
            // A failed ask drops the cache, so the next call asks again.
            w.client = nullptr;
        } else {
            const bool same = w.client == client && w.commands == commands && w.pan == pan && w.tilt == tilt;
            // A new position, or a new client or count, restarts the stillness period.
            if (!same)
                w.sameSince = now;
            w.client = client;
            w.commands = commands;
            w.pan = pan;
            w.tilt = tilt;
            w.askedAt = now;
        }
    }
    if (!answered)
        return false;
    PositionUnits(pan, tilt, leftPan, leftTilt, rightPan, rightTilt, headPan);
    return true;
}

void HeadSetHome(int pan, int tilt) {
    Engine& e = TheEngine();
    std::lock_guard guard(e.lock);
    // Values are head units, stored as given: pan goes to all three pan ids and tilt to both tilt
    // ids.
    e.home[HEAD_AXIS_RIGHT_PAN] = e.home[HEAD_AXIS_LEFT_PAN] = e.home[HEAD_AXIS_HEAD_PAN] = pan;
    e.home[HEAD_AXIS_RIGHT_TILT] = e.home[HEAD_AXIS_LEFT_TILT] = tilt;
}

void HeadStoreCurrentAsHome() {
    Engine& e = TheEngine();
    std::lock_guard guard(e.lock);
    // Home is taken from the commanded record; the head is not asked.
    e.home[HEAD_AXIS_LEFT_PAN] = e.record.leftPan;
    e.home[HEAD_AXIS_LEFT_TILT] = e.record.leftTilt;
    e.home[HEAD_AXIS_RIGHT_PAN] = e.record.rightPan;
    e.home[HEAD_AXIS_RIGHT_TILT] = e.record.rightTilt;
    e.home[HEAD_AXIS_HEAD_PAN] = e.record.headPan;
}

void HeadGoHome() {
    FrameSize frame = CurrentFrameSize();
    int pixels[9] = {};
    {
        Engine& e = TheEngine();
        std::lock_guard guard(e.lock);
        // Home units are turned into pixels under the lock. HeadMoveTo takes the same
        // non-recursive lock itself, so it is called after the lock is released. The truncation to
        // pixels and the rounding back can shift a home by a unit.
        for (int id = HEAD_AXIS_RIGHT_PAN; id <= HEAD_AXIS_HEAD_PAN; ++id)
            pixels[id] = UnitsToPixels(Factor(e.state, frame, id), e.home[id]);
    }
    HeadMoveTo(pixels[HEAD_AXIS_LEFT_PAN], pixels[HEAD_AXIS_LEFT_TILT], pixels[HEAD_AXIS_RIGHT_PAN],
               pixels[HEAD_AXIS_RIGHT_TILT], pixels[HEAD_AXIS_HEAD_PAN]);
}

int HeadExecuteCommand(HeadJobCommand& command, JobManager*) {
    Engine& e = TheEngine();
    switch (command.code) {
    case FIXATE: {
        // The calibration check and FixateBegin each take the engine lock themselves, so the lock
        // is taken only after they return.
        bool calibrated = HeadIsCalibrated();
        if (calibrated && FixateBegin() == 1) {
            std::lock_guard guard(e.lock);
            e.fixating = true;
            e.followed = command.object;
        }
        // This reports calibration even when FixateBegin failed, for example when no vision device
        // opened.
        command.calibratedOut = calibrated ? 1 : 0;
        break;
    }
    case STOP_FIXATE: {
        HeadEngineRecord read;
        // A head that does not answer leaves the record as commanded.
        if (HeadGetPosition(read.leftPan, read.leftTilt, read.rightPan, read.rightTilt, read.headPan)) {
            std::lock_guard guard(e.lock);
            e.record = read;
        }
        {
            std::lock_guard guard(e.lock);
            e.fixating = false;
        }
        FixateEnd();
        break;
    }
    default:
        // The system sends no other code.
        break;
    }
    // Returns 0 for every code.
    return 0;
}

int FixateBegin() {
    VisionHandle handle = VisionDeviceHandle();
    // A missing device handle is opened here and stored, so later calls reuse it.
    if (handle == 0) {
        handle = VisionDeviceOpen();
        VisionSetDeviceHandle(handle);
    }
    Engine& e = TheEngine();
    std::lock_guard guard(e.lock);
    // Returns 0 when no device could be opened or the engine is not calibrated. In that case the
    // update times are left as they were.
    if (handle == 0 || !e.calibrated)
        return 0;
    e.lastUpdateRight = 0;
    e.lastUpdateLeft = 0;
    return 1;
}

void FixateEnd() {
    // This call does nothing, since HeadLinkCommand is empty.
    HeadLinkCommand('H', 0);
    int camera = 0;
    {
        CTrackParameters parameters;
        camera = parameters->RIGHT_MONITOR_ID;
    }
    // The object above the followed one, as the tracking code numbers them; the main window stops
    // the followed object itself when tracking is switched off.
    VisionStopTrack(VisionDeviceHandle(), HeadLastFollowedObject() + 1, camera);
}

void HeadBufferingOn() {
    if (CTiltrax* client = Client())
        client->send_command("buffering on");
}

void HeadBufferingOff() {
    if (CTiltrax* client = Client()) {
        // The order matters: buffering stops first, then the buffered commands are flushed.
        client->send_command("buffering off");
        client->send_command("flush buffer");
    }
}

void HeadLinkCommand(char, int) {
    // There is no direct head link in this system.
}

HeadEngineRecord HeadRecordedPosition() {
    Engine& e = TheEngine();
    std::lock_guard guard(e.lock);
    return e.record;
}

int HeadHomeOf(int axisId) {
    // An id outside 4..8 gives 0 before home is indexed, so the array is never read out of range.
    if (AxisIndex(axisId) < 0)
        return 0;
    Engine& e = TheEngine();
    std::lock_guard guard(e.lock);
    return e.home[axisId];
}

bool HeadIsCalibrated() {
    Engine& e = TheEngine();
    std::lock_guard guard(e.lock);
    return e.calibrated;
}

bool HeadIsFixating() {
    Engine& e = TheEngine();
    std::lock_guard guard(e.lock);
    return e.fixating;
}

int HeadFollowedObject() {
    Engine& e = TheEngine();
    std::lock_guard guard(e.lock);
    return e.followed;
}

int HeadLastFollowedObject() {
    Engine& e = TheEngine();
    std::lock_guard guard(e.lock);
    return e.lastFollowed;
}

void HeadSetLastFollowedObject(int objectId) {
    Engine& e = TheEngine();
    std::lock_guard guard(e.lock);
    e.lastFollowed = objectId;
}

std::int32_t HeadLastTrackerUpdate(char channel) {
    Engine& e = TheEngine();
    std::lock_guard guard(e.lock);
    // Any channel other than 'L' reads the right camera's time; HeadSetLastTrackerUpdate writes
    // the same way.
    return channel == 'L' ? e.lastUpdateLeft : e.lastUpdateRight;
}

void HeadSetLastTrackerUpdate(char channel, std::int32_t time) {
    Engine& e = TheEngine();
    std::lock_guard guard(e.lock);
    (channel == 'L' ? e.lastUpdateLeft : e.lastUpdateRight) = time;
}
