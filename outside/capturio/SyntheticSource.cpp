/*
 * Simulates a camera from stored settings: each numbered camera reads its name, family, zoom kind,
 * head and scene from its registry key, and renders frames of that scene for the pose of its head.
 * The state a real device would keep (loss, mirroring, exposure flags, frame rate, zoom, stored
 * properties, the record of property writes) lives in one shared record per number, so every
 * CSyntheticSource on that number, and the free functions tests call, see the same values under
 * that record's mutex. ReadFrame paces frames by the shared rate, checks loss, picks up scene
 * changes and renders; Interrupt wakes a waiting ReadFrame.
 */
#include "outside/capturio/SyntheticSource.h"

#include "outside/capturio/CapturioControl.h"
#include "outside/capturio/TimedZoom.h"
#include "platform/AppendFile.h"
#include "platform/DataRoot.h"
#include "platform/Registry.h"
#include "platform/RegistryGeneration.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <map>

namespace capturio {

namespace {

using Clock = std::chrono::steady_clock;

// Root of every stored setting; each camera's own key is this followed by "\Synthetic\N", as
// CameraKey builds it.
constexpr const char* kSettingsKey = "Software\\Corvanta\\Capturio";
constexpr const char* kDefaultName = "Corvanta Test Camera";
constexpr int kMaxSyntheticCameras = 16;
constexpr int kMaxSide = 8192;

// Ids start at 1 and follow in order, so the four controls are 1 to 4; GetControl and SetControl
// map each onto its property binding.
enum ControlId : DWORD { kHorizontalFlip = 1, kVerticalFlip, kAutoWhiteBalance, kAutoExposure };

// Number 2 gives the settings root followed by "\Synthetic\2".
std::string CameraKey(int number) {
    return std::string(kSettingsKey) + "\\Synthetic\\" + std::to_string(number);
}

// A closed key, a missing value, or one that is not a DWORD of exactly four bytes all give the
// fallback, so a wrongly typed setting reads as if unset.
DWORD ReadDword(const platform::CRegKey& key, const char* name, DWORD fallback) {
    DWORD value = 0, size = sizeof value, type = 0;
    if (!key.IsOpen() || key.QueryValue(name, &type, &value, &size) != ERROR_SUCCESS || type != REG_DWORD ||
        size != sizeof value)
        return fallback;
    return value;
}

// A closed key, a missing value or one not of string type gives empty text, which callers treat as
// unset.
std::string ReadText(const platform::CRegKey& key, const char* name) {
    DWORD type = 0;
    std::string data;
    if (!key.IsOpen() || key.QueryValue(name, type, data) != ERROR_SUCCESS || type != REG_SZ)
        return {};
    // Stored strings may carry one or more terminating NULs; stripping them lets comparisons such
    // as == "build" match.
    while (!data.empty() && data.back() == '\0')
        data.pop_back();
    return data;
}

// "pan,tilt" in the C locale; false leaves the outputs alone.
bool ParsePair(const std::string& text, double& first, double& second) {
    // Only the first comma splits; for "3,4,5" the second parse reads "4,5", where from_chars
    // stops at the comma, giving 3 and 4.
    auto comma = text.find(',');
    if (comma == std::string::npos)
        return false;
    double a = 0, b = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    auto r1 = std::from_chars(begin, begin + comma, a);
    auto r2 = std::from_chars(begin + comma + 1, end, b);
    // from_chars also accepts "inf" and "nan", hence the finite check; a failure in either half
    // leaves both outputs untouched.
    if (r1.ec != std::errc() || r2.ec != std::errc() || !std::isfinite(a) || !std::isfinite(b))
        return false;
    first = a;
    second = b;
    return true;
}

// One zoom change as the camera took it; opened for each line, so the log follows the data root.
void LogZoom(int number, const char* what, int value) {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
    platform::CAppendFile log;
    // A log that cannot be opened drops the line without error; camera 1 zooming in appends
    // "<ms>\tsynthetic:1\tcamcorder_zoom\t1".
    if (log.Open(platform::DataRoot() + "/" + kSyntheticLogName))
        log.Append(std::to_string(ms) + "\tsynthetic:" + std::to_string(number) + "\t" + what + "\t" +
                   std::to_string(value) + "\n");
}

} // namespace

namespace Internal {

// Every access to these fields in this file holds lock.
struct SyntheticDevice {
    std::mutex lock;
    // Set only through SetSyntheticDeviceLost and it outranks the stored setting; lostBySetting
    // caches the stored "Lost" value.
    bool lostByCall = false;
    bool lostBySetting = false;
    // When "Lost" was last read or confirmed unchanged; the zero time point makes the next check
    // look at once.
    Clock::time_point settingReadAt{};
    // The registry's change mark taken before "Lost" was last read; unchanged, so is the setting.
    std::uint64_t settingGeneration = 0;
    // False until the first read and after SetSyntheticDeviceLost, which forces a real read rather
    // than trusting an unchanged mark.
    bool settingKnown = false;
    bool mirrorX = false;
    bool mirrorY = false;
    bool autoWhiteBalance = true;
    bool autoExposure = true;
    double frameRate = 30.0;
    // Reading an unknown property number through GetStoredProp adds a default entry here.
    std::map<int, CVideoSource::StoredProp> stored;
    std::vector<SyntheticPropWrite> writes;
    // Motor zoom from 1x to 10x at 1.5 per second, starting at 1x, so a full run in or out takes 6
    // seconds.
    CTimedZoom camcorder{1.0, 10.0, 1.5, 1.0};
    // Set by SetWebcamZoom; ReadFrame multiplies it with the camcorder zoom and the head's zoom.
    double webcamZoom = 1.0;
    // A new source copies this as its scene clock, so sources of one camera show the same drift
    // until one of them rereads a changed scene.
    Clock::time_point epoch = Clock::now();
};

} // namespace Internal

namespace {

// The record is made on first use and kept for the life of the process, so state survives every
// source being destroyed and a reopened camera finds it again.
std::shared_ptr<Internal::SyntheticDevice> DeviceState(int number) {
    static std::mutex lock;
    static std::map<int, std::shared_ptr<Internal::SyntheticDevice>> devices;
    std::lock_guard guard(lock);
    auto& device = devices[number];
    if (!device)
        device = std::make_shared<Internal::SyntheticDevice>();
    return device;
}

// How often a streaming camera looks at its stored "Lost" setting.
constexpr auto kLostSettingPeriod = std::chrono::milliseconds(200);

// How often a streaming camera looks for a changed scene.
constexpr auto kSceneSettingPeriod = std::chrono::milliseconds(200);

// The stored texts the scene is made of, as one text to compare.
std::string SceneTexts(const platform::CRegKey& key) {
    // Joined with ';' so a change to any of the three texts changes the whole string, which
    // RereadSceneIfChanged compares.
    return ReadText(key, "Subject") + ';' + ReadText(key, "Drift") + ';' + ReadText(key, "Discs");
}

// A missing or unparsable Subject or Drift keeps the values already in scene; discs are always
// rebuilt from the Discs text.
void ReadScene(const platform::CRegKey& key, SceneSetup& scene) {
    ParsePair(ReadText(key, "Subject"), scene.subjectPan, scene.subjectTilt);
    ParsePair(ReadText(key, "Drift"), scene.driftPan, scene.driftTilt);
    scene.discs = ParseSceneDiscs(ReadText(key, "Discs"), scene.subjectRadius);
}

// "FailPreview": "build" refuses every capture size (the preview cannot be built), "open" refuses to
// start streaming (the preview cannot be opened); read at each call, as a test may change it.
bool RefusesPreview(int number, const char* stage) {
    // A key that fails to open reads as empty text, which matches neither stage.
    platform::CRegKey key;
    key.Open(HKEY_LOCAL_MACHINE, CameraKey(number), KEY_READ);
    return ReadText(key, "FailPreview") == stage;
}

bool ReadLostSetting(int number) {
    platform::CRegKey key;
    key.Open(HKEY_LOCAL_MACHINE, CameraKey(number), KEY_READ);
    // A missing or wrongly typed "Lost" reads as 0, not lost.
    return ReadDword(key, "Lost", 0) != 0;
}

} // namespace

int SyntheticCameraCount() {
    platform::CRegKey key;
    key.Open(HKEY_LOCAL_MACHINE, kSettingsKey, KEY_READ);
    // Defaults to 1 when unset and is capped at 16: a stored 40 gives 16, a stored 0 gives no
    // cameras.
    return static_cast<int>(std::min<DWORD>(ReadDword(key, "SyntheticCameras", 1), kMaxSyntheticCameras));
}

SyntheticConfig ReadSyntheticConfig(int number) {
    SyntheticConfig config;
    platform::CRegKey key;
    key.Open(HKEY_LOCAL_MACHINE, CameraKey(number), KEY_READ);
    config.name = ReadText(key, "Name");
    // Unnamed camera 0 takes the default name alone; unnamed camera 2 takes it followed by " 3",
    // numbering from one.
    if (config.name.empty())
        config.name =
            number == 0 ? kDefaultName : std::string(kDefaultName) + " " + std::to_string(number + 1);
    std::string family = ReadText(key, "Family");
    // A missing or unknown family text leaves the default family.
    if (family == "QC3000")
        config.family = CameraFamily::QC3000;
    else if (family == "KritterUSBAV")
        config.family = CameraFamily::KritterUSBAV;
    else if (family == "USB20WebCam")
        config.family = CameraFamily::USB20WebCam;
    config.camcorder = ReadDword(key, "Camcorder", 0) != 0;
    config.head = static_cast<int>(ReadDword(key, "Head", 0));
    // A stored 20 gives 12 shapes.
    config.scene.shapes = static_cast<int>(std::min<DWORD>(ReadDword(key, "Shapes", 0), 12));
    ReadScene(key, config.scene);
    return config;
}

// The copy and the optional clear happen under one lock, so no write lands between them and is
// lost.
std::vector<SyntheticPropWrite> SyntheticPropWrites(int number, bool clear) {
    auto device = DeviceState(number);
    std::lock_guard guard(device->lock);
    std::vector<SyntheticPropWrite> writes = device->writes;
    if (clear)
        device->writes.clear();
    return writes;
}

// A loss set by call answers at once; within 200 ms of the last look the cached setting answers;
// later the registry's change mark is compared and the key is read only when the mark moved, no
// setting is known, or fresh asks for it.
bool SyntheticDeviceIsLost(int number, bool fresh) {
    auto device = DeviceState(number);
    Clock::time_point now = Clock::now();
    {
        std::lock_guard guard(device->lock);
        if (device->lostByCall)
            return true;
        if (!fresh && now - device->settingReadAt < kLostSettingPeriod)
            return device->lostBySetting;
    }
    // Nothing written to the registry since the last read: the setting stands (a look at the store's
    // change mark costs far less than reading the key).
    const std::uint64_t generation = platform::RegistryGeneration();
    if (!fresh) {
        std::lock_guard guard(device->lock);
        if (device->settingKnown && device->settingGeneration == generation) {
            device->settingReadAt = now;
            return device->lostByCall || device->lostBySetting;
        }
    }
    // Read outside the lock, so a slow registry read does not hold up other users of this camera.
    bool lost = ReadLostSetting(number);
    std::lock_guard guard(device->lock);
    device->lostBySetting = lost;
    device->settingReadAt = now;
    device->settingGeneration = generation;
    device->settingKnown = true;
    return device->lostByCall || lost;
}

void SetSyntheticDeviceLost(int number, bool lost) {
    auto device = DeviceState(number);
    std::lock_guard guard(device->lock);
    device->lostByCall = lost;
    device->settingReadAt = {}; // look at the setting again at once
    // Forgetting the mark makes the next look read the key even if nothing was written since.
    device->settingKnown = false;
}

// m_config is declared before m_scene, so it is filled before m_scene is built from its scene.
CSyntheticSource::CSyntheticSource(int number)
    : m_number(number), m_config(ReadSyntheticConfig(number)), m_device(DeviceState(number)),
      m_scene(m_config.scene) {
    // Mark taken before the texts are read, for the same reason as in SyntheticDeviceIsLost.
    m_sceneGeneration = platform::RegistryGeneration();
    platform::CRegKey key;
    key.Open(HKEY_LOCAL_MACHINE, CameraKey(number), KEY_READ);
    m_sceneTexts = SceneTexts(key);
    std::lock_guard guard(m_device->lock);
    m_sceneEpoch = m_device->epoch;
    m_sceneReadAt = Clock::now();
}

CSyntheticSource::~CSyntheticSource() = default;

std::vector<SIZE> CSyntheticSource::Sizes() {
    return {{160, 120}, {176, 144},  {320, 240},  {352, 288},   {640, 480},
            {800, 600}, {1024, 768}, {1280, 720}, {1280, 1024}, {1920, 1080}};
}

bool CSyntheticSource::SetSize(int width, int height) {
    // Only sizes of 1 to 8192 a side are taken, listed in Sizes or not; a "build" setting refuses
    // even those.
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return false;
    if (RefusesPreview(m_number, "build"))
        return false;
    m_size = {width, height};
    return true;
}

bool CSyntheticSource::SetFrameRate(double fps) {
    // !(fps > 0.0) also rejects NaN; the rate is shared, so setting it here changes the pace of
    // every source of this camera.
    if (!(fps > 0.0) || fps > MaxFrameRate())
        return false;
    std::lock_guard guard(m_device->lock);
    m_device->frameRate = fps;
    return true;
}

double CSyntheticSource::FrameRate() const {
    std::lock_guard guard(m_device->lock);
    return m_device->frameRate;
}

bool CSyntheticSource::Start() {
    if (RefusesPreview(m_number, "open"))
        return false;
    std::lock_guard guard(m_waitLock);
    // The first frame is due at once, and an Interrupt left over from before Start is dropped.
    m_next = Clock::now();
    m_interrupt = false;
    return true;
}

FrameResult CSyntheticSource::ReadFrame(BYTE* frame) {
    double fps = FrameRate();
    // At 30 fps the period is about 33.3 ms.
    auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps));
    {
        std::unique_lock lock(m_waitLock);
        Clock::time_point now = Clock::now();
        if (m_next + period < now)
            m_next = now; // fell behind: no burst of frames to catch up
        // Returns early once Interrupt sets the flag; clearing it below means one Interrupt ends
        // one wait.
        m_wake.wait_until(lock, m_next, [this] { return m_interrupt; });
        if (m_interrupt) {
            m_interrupt = false;
            return FrameResult::Interrupted;
        }
        // The next due time counts from the scheduled one, not from now, so small wake-up delays
        // do not add up: due at 0 ms, woken at 2 ms, next due at 33.3 ms.
        m_next += period;
    }
    // Loss is checked after the wait, so a lost camera still answers at the frame pace.
    if (SyntheticDeviceIsLost(m_number))
        return FrameResult::Lost;

    RereadSceneIfChanged();
    HeadPoseSource()->ReadPose(m_config.head, m_pose);
    SceneView view;
    view.pan = m_pose.pan;
    view.tilt = m_pose.tilt;
    {
        std::lock_guard guard(m_device->lock);
        // A pose zoom of 200 percent, a webcam level of 75 (2.0) and a camcorder at 1.0 give 4.0;
        // a pose zoom of 0 or less counts as 100 percent.
        view.zoom = (m_pose.zoom > 0.0 ? m_pose.zoom / 100.0 : 1.0) * m_device->webcamZoom *
                    m_device->camcorder.Value();
        view.mirrorX = m_device->mirrorX;
        view.mirrorY = m_device->mirrorY;
        view.seconds = std::chrono::duration<double>(Clock::now() - m_sceneEpoch).count();
    }
    m_scene.Render(frame, m_size.cx, m_size.cy, view);
    return FrameResult::Frame;
}

void CSyntheticSource::RereadSceneIfChanged() {
    const Clock::time_point now = Clock::now();
    // m_sceneReadAt advances before the mark is compared, so even an unchanged mark waits another
    // 200 ms before the next look.
    if (now - m_sceneReadAt < kSceneSettingPeriod)
        return;
    m_sceneReadAt = now;
    // Nothing written to the registry since the last read: the scene stands.
    const std::uint64_t generation = platform::RegistryGeneration();
    if (generation == m_sceneGeneration)
        return;
    m_sceneGeneration = generation;
    platform::CRegKey key;
    key.Open(HKEY_LOCAL_MACHINE, CameraKey(m_number), KEY_READ);
    std::string texts = SceneTexts(key);
    // Writes to other registry values move the mark without changing these texts; the scene and
    // its clock then run on.
    if (texts == m_sceneTexts)
        return;
    // Tests move the scene while it streams: it starts again from the stored places.
    m_sceneTexts = std::move(texts);
    // Starts from a default setup, not the current one, and keeps only the shape count from
    // construction; a Subject or Drift no longer stored falls back to the default.
    SceneSetup scene;
    scene.shapes = m_config.scene.shapes;
    ReadScene(key, scene);
    m_config.scene = scene;
    m_scene.SetSetup(scene);
    // Drifts restart from now for this source only; other sources of the camera keep their epoch
    // until they reread.
    m_sceneEpoch = now;
}

void CSyntheticSource::Interrupt() {
    std::lock_guard guard(m_waitLock);
    // Set under the wait lock, so a ReadFrame between its predicate check and its wait cannot miss
    // the notification.
    m_interrupt = true;
    m_wake.notify_all();
}

std::vector<ControlInfo> CSyntheticSource::Controls() {
    auto boolean = [](DWORD id, const char* name, ControlInfo::Page page, long initial) {
        ControlInfo c;
        c.id = id;
        c.name = name;
        c.kind = ControlInfo::Boolean;
        c.page = page;
        c.maximum = 1;
        c.defaultValue = initial;
        return c;
    };
    // All four are 0/1 booleans whose defaults match the device's initial state: automatic modes
    // on, mirrors off.
    return {boolean(kAutoExposure, "Exposure, Automatic", ControlInfo::SourcePage, 1),
            boolean(kAutoWhiteBalance, "White Balance, Automatic", ControlInfo::FilterPage, 1),
            boolean(kHorizontalFlip, "Horizontal Flip", ControlInfo::FilterPage, 0),
            boolean(kVerticalFlip, "Vertical Flip", ControlInfo::FilterPage, 0)};
}

bool CSyntheticSource::GetControl(DWORD id, long& value) {
    switch (id) {
    case kHorizontalFlip:
        return GetBound(PropBinding::HorizontalFlip, value);
    case kVerticalFlip:
        return GetBound(PropBinding::VerticalFlip, value);
    case kAutoWhiteBalance:
        return GetBound(PropBinding::AutoWhiteBalance, value);
    case kAutoExposure:
        return GetBound(PropBinding::AutoExposure, value);
    default:
        // Unknown ids fail and leave value untouched.
        return false;
    }
}

bool CSyntheticSource::SetControl(DWORD id, long value) {
    switch (id) {
    case kHorizontalFlip:
        return SetBound(PropBinding::HorizontalFlip, value);
    case kVerticalFlip:
        return SetBound(PropBinding::VerticalFlip, value);
    case kAutoWhiteBalance:
        return SetBound(PropBinding::AutoWhiteBalance, value);
    case kAutoExposure:
        return SetBound(PropBinding::AutoExposure, value);
    default:
        return false;
    }
}

bool CSyntheticSource::GetBound(PropBinding binding, long& value) {
    std::lock_guard guard(m_device->lock);
    switch (binding) {
    case PropBinding::AutoWhiteBalance:
        value = m_device->autoWhiteBalance;
        return true;
    case PropBinding::AutoExposure:
        value = m_device->autoExposure;
        return true;
    case PropBinding::ManualExposure:
        // ManualExposure is the inverse view of the one flag; there is no separate manual state.
        value = !m_device->autoExposure;
        return true;
    case PropBinding::HorizontalFlip:
        value = m_device->mirrorX;
        return true;
    case PropBinding::VerticalFlip:
        value = m_device->mirrorY;
        return true;
    case PropBinding::FrameRateCode:
        // Code is rate / 5 - 1, rounded: 30 fps gives 5, 5 fps gives 0, and a rate of 100 from
        // SetFrameRate gives 19.
        value = std::lround(m_device->frameRate / 5.0) - 1;
        return true;
    default:
        return false;
    }
}

bool CSyntheticSource::SetBound(PropBinding binding, long value) {
    std::lock_guard guard(m_device->lock);
    switch (binding) {
    case PropBinding::AutoWhiteBalance:
        m_device->autoWhiteBalance = value != 0;
        return true;
    case PropBinding::AutoExposure:
        m_device->autoExposure = value != 0;
        return true;
    case PropBinding::ManualExposure:
        m_device->autoExposure = value == 0;
        return true;
    case PropBinding::HorizontalFlip:
        m_device->mirrorX = value != 0;
        return true;
    case PropBinding::VerticalFlip:
        m_device->mirrorY = value != 0;
        return true;
    case PropBinding::FrameRateCode:
        if (value < 0 || value > 5)
            return false;
        m_device->frameRate = (value + 1) * 5.0;
        return true;
    default:
        return false;
    }
}

bool CSyntheticSource::SetCustomProp(int prop, long value, DWORD flags) {
    const bool done = CVideoSource::SetCustomProp(prop, value, flags);
    if (done) {
        std::lock_guard guard(m_device->lock);
        // Only the recent writes are kept: a camera in use for long writes often.
        constexpr std::size_t kKeptWrites = 1024;
        // At 1024 held writes the oldest 512 go before the new one is added, so 513 to 1024 are
        // kept and at least the latest 512 survive.
        if (m_device->writes.size() >= kKeptWrites)
            m_device->writes.erase(m_device->writes.begin(), m_device->writes.begin() + kKeptWrites / 2);
        m_device->writes.push_back({prop, value, flags});
    }
    return done;
}

bool CSyntheticSource::GetStoredProp(int prop, StoredProp& out) {
    std::lock_guard guard(m_device->lock);
    // An unknown property number yields a default StoredProp and adds it to the map; the call
    // never fails.
    out = m_device->stored[prop];
    return true;
}

bool CSyntheticSource::SetStoredProp(int prop, const StoredProp& in) {
    std::lock_guard guard(m_device->lock);
    m_device->stored[prop] = in;
    return true;
}

bool CSyntheticSource::CamcorderZoom(int direction) {
    // Cameras without camcorder zoom refuse and log nothing.
    if (!m_config.camcorder)
        return false;
    {
        std::lock_guard guard(m_device->lock);
        // CTimedZoom takes any positive direction as in and any negative as out; the log records
        // the direction as given.
        m_device->camcorder.Start(direction);
    }
    LogZoom(m_number, "camcorder_zoom", direction);
    return true;
}

int CSyntheticSource::CamcorderZoomStatus() {
    if (!m_config.camcorder)
        return 0;
    std::lock_guard guard(m_device->lock);
    // Asking the status also advances the motor, so a run that has reached 10x reports 0.
    return m_device->camcorder.Direction();
}

bool CSyntheticSource::SetWebcamZoom(int level) {
    if (m_config.family != CameraFamily::QC3000 || level < 50 || level > 150)
        return false;
    {
        std::lock_guard guard(m_device->lock);
        // Levels map linearly: 50 gives 1.0, 100 gives 3.0, 150 gives 5.0.
        m_device->webcamZoom = 1.0 + (level - 50) / 25.0;
    }
    LogZoom(m_number, "webcam_zoom", level);
    return true;
}

} // namespace capturio
