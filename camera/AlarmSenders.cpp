/*
 * Raises a camera's motion alarms and runs their sending: e-mail, pager and FTP on detached
 * threads, sound on the caller's thread, and it watches disk space for the no-space dialog.
 * CheckMotionAlarms reads each alarm's settings and schedule gate, lets m_motionAlarms decide
 * which start, and hands each started one to StartAlarmThread. A thread runs a Prepare method, its
 * window part, which reads settings and saves snapshots only through WithWindow, then runs the
 * returned AlarmSending closure on its own copies. Stop waits out the window parts and cuts the
 * window link; the destructor requires that cut.
 */
#include "camera/AlarmSenders.h"

#include "camera/FrameSource.h"
#include "camera/NoSpaceDlg.h"
#include "camera/ScheduleGates.h"
#include "camera/WindowSettings.h"
#include "common/Buffer.h"
#include "common/Clock.h"
#include "common/JpegFile.h"
#include "common/Precondition.h"
#include "platform/MessageBox.h"
#include "platform/MessageWindow.h"
#include "platform/Sound.h"
#include "recording/AlarmLimits.h"
#include "recording/FtpUpload.h"
#include "recording/SmtpMailer.h"
#include "recording/TapiLine.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <thread>

namespace {

// The frame as the encoder takes it: RGB, top row first, rows packed.
std::vector<BYTE> AlarmEncoderRows(const BITMAPINFOHEADER& header, const BYTE* pixels, std::size_t bytes) {
    // Source rows are padded to a multiple of 4 bytes: width 5 gives 15 bytes, rounded up to 18. A
    // positive biHeight means bottom-up rows, so output row y reads source row height-1-y; a
    // negative one is read in order. Each pixel's bytes 0 and 2 swap, turning BGR into RGB.
    const int width = header.biWidth;
    const int height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t(3);
    // Anything but 24-bit pixels, an empty size or a buffer shorter than all padded rows gives an
    // empty vector, which SaveAlarmFrame treats as failure.
    if (width <= 0 || height <= 0 || header.biBitCount != 24 ||
        bytes < stride * static_cast<std::size_t>(height))
        return {};
    std::vector<BYTE> rgb(static_cast<std::size_t>(width) * 3 * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const BYTE* source =
            pixels + stride * static_cast<std::size_t>(header.biHeight < 0 ? y : height - 1 - y);
        BYTE* target = rgb.data() + static_cast<std::size_t>(width) * 3 * static_cast<std::size_t>(y);
        for (int x = 0; x < width; ++x) {
            target[3 * x] = source[3 * x + 2];
            target[3 * x + 1] = source[3 * x + 1];
            target[3 * x + 2] = source[3 * x];
        }
    }
    return rgb;
}

// Splits on ';', keeping empty pieces between semicolons but dropping the piece after a final one:
// "a;b;" gives a and b, and ";" gives one empty path.
std::vector<std::string> SplitAlarmPaths(const std::string& list) {
    std::vector<std::string> paths;
    std::string::size_type start = 0, semicolon;
    while ((semicolon = list.find(';', start)) != std::string::npos) {
        paths.push_back(list.substr(start, semicolon - start));
        start = semicolon + 1;
    }
    if (start < list.size())
        paths.push_back(list.substr(start));
    return paths;
}

} // namespace

CAlarmSenders::CAlarmSenders(const CWindowSettings& settings, const CScheduleGates& gates,
                             IFrameSource& frames, std::string instanceName, Window window)
    : m_settings(settings), m_gates(gates), m_frames(frames, "An alarm's snapshot"),
      m_instanceName(std::move(instanceName)), m_window(std::move(window)) {}

// Stop must have run first, so no detached sender can still touch the window through this object.
CAlarmSenders::~CAlarmSenders() {
    CORVANTA_PRECONDITION(m_windowCut, "the alarm senders were cut off from the window before they went");
}

// Only the first call does the work; later ones return true at once. m_abort reaches the FTP
// upload and the pager line so their sending can end early. The wait covers window parts only, and
// false means the timeout passed with some still running.
bool CAlarmSenders::Stop(int timeoutMs) {
    {
        std::lock_guard lock(m_threadsMutex);
        if (m_stopped)
            return true;
        m_stopped = true;
    }
    m_abort = true;
    m_emailGate.Stop();
    m_pagerGate.Stop();
    m_ftpGate.Stop();
    bool done = false;
    {
        std::unique_lock lock(m_threadsMutex);
        done = m_threadsDone.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                      [this] { return m_threadsInWindowPart == 0; });
    }
    // A sender still in its window part ends it at its next touch of the window.
    std::unique_lock cut(m_windowLink);
    // Taking the link exclusively waits for any WithWindow touch in progress to finish, so once
    // this returns no touch runs again.
    m_windowCut = true;
    return done;
}

// Touches run under a shared lock, so several senders may touch at once; after the cut the touch
// is skipped and false tells the caller to give up.
bool CAlarmSenders::WithWindow(const std::function<void()>& touch) {
    std::shared_lock link(m_windowLink);
    if (m_windowCut)
        return false;
    touch();
    return true;
}

CMotionAlarms::Actions CAlarmSenders::CheckMotionAlarms(CMotionAlarms::Poll poll) {
    // Each alarm reads Alarms\<name>, <name>EnableDelay and <name>Delay plus its schedule gate; a
    // poll without motion keeps the alarms it was given.
    auto setting = [this](const char* name, CScheduleGates::Gate gate) {
        const std::string base = std::string("Alarms\\") + name;
        CMotionAlarms::AlarmSetting alarm;
        alarm.enabled = m_settings.GetDWord(base) != 0;
        alarm.gateOpen = m_gates.IsOpen(gate);
        alarm.delayEnabled = m_settings.GetDWord(base + "EnableDelay") != 0;
        alarm.delaySeconds = m_settings.GetDWord(base + "Delay");
        return alarm;
    };
    // Only a poll that sees motion raises alarms.
    if (poll.status != CMotionAlarms::kNothingMoves) {
        poll.alarms[CMotionAlarms::kEmail] = setting("EmailAlarm", CScheduleGates::kEmailAlarm);
        poll.alarms[CMotionAlarms::kPager] = setting("PagerAlarm", CScheduleGates::kPagerAlarm);
        poll.alarms[CMotionAlarms::kFtp] = setting("FtpAlarm", CScheduleGates::kFtpAlarm);
        poll.alarms[CMotionAlarms::kSound] = setting("SoundAlarm", CScheduleGates::kSoundAlarm);
    }

    const CMotionAlarms::Actions actions = m_motionAlarms.OnPoll(poll);
    if (actions.start[CMotionAlarms::kEmail])
        StartAlarmThread(&CAlarmSenders::PrepareEmailAlarm);
    if (actions.start[CMotionAlarms::kPager])
        StartAlarmThread(&CAlarmSenders::PreparePagerAlarm);
    if (actions.start[CMotionAlarms::kFtp])
        StartAlarmThread(&CAlarmSenders::PrepareFtpAlarm);
    if (actions.start[CMotionAlarms::kSound])
        PlayAlarmSound();
    return actions;
}

void CAlarmSenders::PlayAlarmSound() {
    const std::string file = m_settings.GetString("Alarms\\SoundAlarmWaveFile");
    // An empty wave file name plays the built-in alarm sound; if playing fails either way, a plain
    // beep stands in.
    const bool played = file.empty() ? platform::PlaySoundResource(platform::kSoundAlarm, true)
                                     : platform::PlaySoundFile(file, true);
    if (!played)
        platform::MessageBeep(MB_OK);
}

// The window-part count goes up before the thread exists, so Stop also waits for a thread not yet
// running; a failed thread start takes it back. Returns false after Stop or when no thread can be
// made; shared_from_this needs this object owned by a shared_ptr.
bool CAlarmSenders::StartAlarmThread(AlarmSending (CAlarmSenders::*prepare)()) {
    {
        std::lock_guard lock(m_threadsMutex);
        if (m_stopped)
            return false;
        ++m_threadsInWindowPart;
    }
    try {
        // Nobody waits for the sending; the window part is waited for at the program's end. The
        // thread holds this object, never the window.
        std::thread([self = shared_from_this(), prepare] {
            // LeaveWindowPart runs even when prepare returned nothing, so the count Stop waits on
            // always falls.
            AlarmSending sending = ((*self).*prepare)();
            self->LeaveWindowPart();
            if (sending)
                sending();
        }).detach();
    } catch (const std::system_error&) {
        LeaveWindowPart();
        return false;
    }
    return true;
}

void CAlarmSenders::LeaveWindowPart() {
    std::lock_guard lock(m_threadsMutex);
    --m_threadsInWindowPart;
    m_threadsDone.notify_all();
}

// Runs inside WithWindow, so the capture and the JPEG write happen while the window link is held;
// false when there is no frame, a frame of another form, or a failed write.
bool CAlarmSenders::SaveAlarmFrame(const std::string& path) {
    const CameraFrame frame = m_frames.CaptureAFrame();
    if (!frame)
        return false;
    const BITMAPINFOHEADER& header = frame.header;
    std::vector<BYTE> rgb = AlarmEncoderRows(header, frame.Pixels(), frame.Bytes());
    const int height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    return !rgb.empty() && JpegFile::RGBToJpegFile(path, rgb.data(), static_cast<UINT>(header.biWidth),
                                                   static_cast<UINT>(height), TRUE, 75);
}

std::vector<std::string> CAlarmSenders::SaveAlarmFrames(
    int count,
    const std::function<std::string(int index, const LocalTime& now, const std::string& instance)>& name) {
    // The name function gets the count written so far, so a failed grab reuses its index; count 0
    // or less makes no attempt. A cut window ends the loop with what was already written, and each
    // saved frame is followed by a 10 ms pause.
    std::vector<std::string> written;
    std::string folder, instance;
    if (!WithWindow([&] {
            folder = m_settings.TempFolder();
            instance = m_instanceName;
        }))
        return written;
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    // Three grabs per picture at most: a frame the capture cannot give is tried again.
    for (int attempt = 0; attempt < count * 3 && static_cast<int>(written.size()) < count; ++attempt) {
        const std::string path =
            folder + name(static_cast<int>(written.size()), TheClock().NowLocal(), instance);
        bool saved = false;
        if (!WithWindow([&] { saved = SaveAlarmFrame(path); }))
            break;
        if (!saved)
            continue;
        written.push_back(path);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return written;
}

int CAlarmSenders::SaveAlarmSnapshot(int count, std::string& paths) {
    // Names read (<instance>-<index>)hhmmss.jpg: instance Cam, index 1 at 14:05:09 gives
    // (Cam-01)140509.jpg; paths join with ';' and no trailing one.
    const std::vector<std::string> written = SaveAlarmFrames(count, [](int index, const LocalTime& now,
                                                                       const std::string& instance) {
        char name[64];
        std::snprintf(name, sizeof name, "-%02d)%02d%02d%02d.jpg", index, now.hour, now.minute, now.second);
        return "(" + instance + name;
    });
    paths.clear();
    for (const std::string& path : written)
        paths += (paths.empty() ? "" : ";") + path;
    return static_cast<int>(written.size());
}

int CAlarmSenders::SaveFtpAlarmImages(int count, BOOL nameAsTime, std::string& paths) {
    const std::vector<std::string> written =
        SaveAlarmFrames(count, [nameAsTime](int index, const LocalTime& now, const std::string& instance) {
            char name[64];
            if (nameAsTime)
                std::snprintf(name, sizeof name, "_%04d%02d%02d-%02d%02d%02d.%03d.jpg", now.year, now.month,
                              now.day, now.hour, now.minute, now.second, now.millisecond);
            else
                std::snprintf(name, sizeof name, "_%02d.jpg", index);
            return instance + name;
        });
    paths.clear();
    for (const std::string& path : written)
        paths += path + ";";
    if (written.empty())
        paths = ";";
    return static_cast<int>(written.size());
}

// Runs on the caller's thread, uploading at most as many paths as were written to the FTP port of
// the current alarm limits, stoppable through m_abort.
int CAlarmSenders::FtpUploadFile(const std::string& server, const std::string& user,
                                 const std::string& password, const std::string& folder, BOOL passive,
                                 BOOL nameAsTime, int count) {
    std::string list;
    const int written = SaveFtpAlarmImages(count, nameAsTime, list);
    if (written == 0)
        return 0;
    std::vector<std::string> paths = SplitAlarmPaths(list);
    if (paths.size() > static_cast<std::size_t>(written))
        paths.resize(static_cast<std::size_t>(written));
    return FtpUploadFiles(server, CurrentAlarmLimits().ftpPort, user, password, folder, passive != FALSE,
                          paths, &m_abort);
}

CAlarmSenders::AlarmSending CAlarmSenders::PrepareEmailAlarm() {
    // Each Prepare method leaves its gate itself on every early return; on success the gate passes
    // to the returned closure, which leaves it after sending.
    if (!m_emailGate.TryEnter())
        return {};
    auto message = std::make_shared<CEmailMessage>();
    int images = 0;
    if (!WithWindow([&] {
            message->m_to = m_settings.GetString("Alarms\\EmailAlarmAddress");
            message->m_server = m_settings.GetString("Alarms\\EmailAlarmServer");
            message->m_body = m_settings.GetString("Alarms\\EmailAlarmBody");
            message->m_subject = m_settings.GetString("Alarms\\EmailAlarmSubject");
            images = static_cast<int>(m_settings.GetDWord("Alarms\\EmailAlarmImages"));
        })) {
        m_emailGate.Leave();
        return {};
    }
    std::string attachments;
    if (SaveAlarmSnapshot(images, attachments) > 0)
        message->m_attachments = attachments;
    // The sender is the first of the ';'-separated recipients: "first;second" gives "first".
    message->m_from = message->m_to.substr(0, message->m_to.find(';'));
    return [self = shared_from_this(), message] {
        SendEmailMessage(*message, FALSE);
        self->m_emailGate.Leave();
        return 1;
    };
}

CAlarmSenders::AlarmSending CAlarmSenders::PreparePagerAlarm() {
    if (!m_pagerGate.Enter())
        return {};
    std::string number;
    if (!WithWindow([&] { number = m_settings.GetString("Alarms\\PagerAlarmPhoneNumber"); })) {
        m_pagerGate.Leave();
        return {};
    }
    return [self = shared_from_this(), number] {
        {
            // The line reports to a window of its own: the main window takes WM_USER+10 and +11 as
            // the head's status and the zoom factor.
            platform::CMessageWindow window;
            window.Attach(nullptr, [](UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
            CTapiLine line(&self->m_abort);
            line.Attach(window.Id());
            line.Dial(number, FALSE);
            line.HangUp();
        }
        // The scoped block destroys the line and its window before the gate is left for the next
        // pager alarm.
        self->m_pagerGate.Leave();
        return 1;
    };
}

CAlarmSenders::AlarmSending CAlarmSenders::PrepareFtpAlarm() {
    if (!m_ftpGate.Enter())
        return {};
    std::string server, user, folder, hex;
    int count = 0;
    BOOL passive = FALSE, nameAsTime = FALSE;
    if (!WithWindow([&] {
            server = m_settings.GetString("Alarms\\FtpAlarmServer");
            user = m_settings.GetString("Alarms\\FtpAlarmUser");
            folder = m_settings.GetString("Alarms\\FtpAlarmDirectory");
            count = static_cast<int>(m_settings.GetDWord("Alarms\\FtpAlarmImages"));
            passive = m_settings.GetDWord("Alarms\\FtpAlarmPassive") != 0 ? TRUE : FALSE;
            nameAsTime = m_settings.GetDWord("Alarms\\FtpAlarmNameAsTime") != 0 ? TRUE : FALSE;
            if (!user.empty())
                hex = m_settings.GetString("Alarms\\FtpAlarmPassword");
        })) {
        m_ftpGate.Leave();
        return {};
    }
    // The password: the settings page's hex text of its Blowfish form under the user name, held
    // sealed by the settings. An empty user is no key; text that does not decode sends nothing.
    std::string password;
    bool decoded = false;
    if (!user.empty()) {
        try {
            CBuffer buffer(CBuffer::kWipe);
            // Each step must succeed in turn, hex to bytes and then decryption under the user
            // name; a thrown text counts as a failed decode.
            if (!hex.empty() && buffer.Append(hex) && buffer.Hex2Char() && buffer.Decrypt(user)) {
                password = buffer.GetString();
                decoded = true;
            }
        } catch (const char*) {
            decoded = false;
        }
    }
    std::string list;
    const int written = decoded ? SaveFtpAlarmImages(count, nameAsTime, list) : 0;
    // With nothing saved the gate is left here and the closure returns 0, so the thread still runs
    // it but nothing is sent.
    if (written == 0) {
        m_ftpGate.Leave();
        return [] { return 0; };
    }
    std::vector<std::string> paths = SplitAlarmPaths(list);
    if (paths.size() > static_cast<std::size_t>(written))
        paths.resize(static_cast<std::size_t>(written));
    const int port = CurrentAlarmLimits().ftpPort;
    // The closure holds copies of every setting, so the sending reads nothing through the window
    // after Stop.
    return [self = shared_from_this(), server, user, password, folder, passive, paths, port] {
        const int stored =
            FtpUploadFiles(server, port, user, password, folder, passive != FALSE, paths, &self->m_abort);
        self->m_ftpGate.Leave();
        return stored;
    };
}

// These three run the whole alarm on the caller's thread, outside the window-part count, returning
// 0 when the prepare step gives nothing.
int CAlarmSenders::EmailAlarmThread() {
    AlarmSending sending = PrepareEmailAlarm();
    return sending ? sending() : 0;
}

int CAlarmSenders::PagerAlarmThread() {
    AlarmSending sending = PreparePagerAlarm();
    return sending ? sending() : 0;
}

int CAlarmSenders::FtpAlarmThread() {
    AlarmSending sending = PrepareFtpAlarm();
    return sending ? sending() : 0;
}

void CAlarmSenders::CheckStatus() {
    // Both checks run every time: each one also opens or closes its own archive's writing.
    const BOOL stillness = m_window.checkDiskSpace(1);
    const BOOL motion = m_window.checkDiskSpace(0);
    if (stillness && motion) {
        m_lowSpaceCount = 0;
        CloseNoSpaceDialog();
        return;
    }
    // Low checks add up until one check finds space in both: ok, low, low, low opens the dialog on
    // the third low check. It is shown without waiting, and its callback clears m_noSpaceDlg when
    // it goes.
    ++m_lowSpaceCount;
    if (!m_noSpaceDlg && m_lowSpaceCount >= 3) {
        m_noSpaceDlg = new CNoSpaceDlg([this] { m_noSpaceDlg = nullptr; }, m_window.dialogParent());
        m_noSpaceDlg->show();
    }
}

void CAlarmSenders::CloseNoSpaceDialog() {
    delete m_noSpaceDlg; // clears m_noSpaceDlg
}
