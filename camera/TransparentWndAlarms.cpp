// The motion check and the alarm senders of the main window: the 100 ms poll that raises the
// e-mail, pager, FTP and sound alarms, the snapshots they send, the threads that send them, and the
// 10-second disk space watch.
#include "camera/TransparentWnd.h"

#include "camera/CommandLine.h"
#include "camera/NoSpaceDlg.h"
#include "camera/OcelApp.h"
#include "camera/WDMVideo.h"
#include "common/Buffer.h"
#include "common/Clock.h"
#include "common/JpegFile.h"
#include "head/HeadEngine.h"
#include "head/TrackParameters.h"
#include "head/VisionDevice.h"
#include "platform/MessageBox.h"
#include "platform/MessageWindow.h"
#include "platform/Sound.h"
#include "recording/AlarmLimits.h"
#include "recording/FtpUpload.h"
#include "recording/SmtpMailer.h"
#include "recording/TapiLine.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <thread>

namespace {

// The frame as the encoder takes it: RGB, top row first, rows packed.
std::vector<BYTE> EncoderRows(const BITMAPINFOHEADER& header, const BYTE* pixels, std::size_t bytes) {
    const int width = header.biWidth;
    const int height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t(3);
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

std::vector<std::string> SplitPaths(const std::string& list) {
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

void CTransparentWnd::CheckMotionAlarms() {
    const DWORD mode = GetTrackingMode();
    if (!m_tracking || (mode & 4) == 0)
        return;
    CMotionAlarms::Poll poll;
    int leftPan = 0, leftTilt = 0, rightPan = 0, rightTilt = 0, headPan = 0;
    HeadGetPosition(leftPan, leftTilt, rightPan, rightTilt, headPan);
    poll.headX = HeadUnitsToPixels(HEAD_AXIS_RIGHT_PAN, rightPan);
    poll.headY = HeadUnitsToPixels(HEAD_AXIS_RIGHT_TILT, leftTilt);
    TrackPoint centre{}, size{}, aux{}, topLeft{}, bottomRight{};
    int updateTime = 0, status = 0, colour = 0;
    int camera = 0;
    {
        CTrackParameters parameters;
        camera = parameters->RIGHT_MONITOR_ID;
    }
    poll.trackOk = VisionTrack(VisionDeviceHandle(), 1, centre, size, aux, updateTime, camera, status,
                               topLeft, bottomRight, colour) != 0;
    poll.status = status;
    poll.subjectX = centre.x;
    poll.subjectY = centre.y;
    poll.now = TheClock().NowSeconds();
    auto setting = [this](const char* name, DWORD gate) {
        const std::string base = std::string("Alarms\\") + name;
        CMotionAlarms::AlarmSetting alarm;
        alarm.enabled = GetDWord(base) != 0;
        alarm.gateOpen = gate != 0;
        alarm.delayEnabled = GetDWord(base + "EnableDelay") != 0;
        alarm.delaySeconds = GetDWord(base + "Delay");
        return alarm;
    };
    poll.alarms[CMotionAlarms::kEmail] = setting("EmailAlarm", m_gates.Get(CScheduleGates::kEmailAlarm));
    poll.alarms[CMotionAlarms::kPager] = setting("PagerAlarm", m_gates.Get(CScheduleGates::kPagerAlarm));
    poll.alarms[CMotionAlarms::kFtp] = setting("FtpAlarm", m_gates.Get(CScheduleGates::kFtpAlarm));
    poll.alarms[CMotionAlarms::kSound] = setting("SoundAlarm", m_gates.Get(CScheduleGates::kSoundAlarm));
    poll.autoAdjust = GetDWord("VideoDriver\\AutoAdjustColor") != 0 && HeadFeatures().HasCameraProps();

    const CMotionAlarms::Actions actions = m_motionAlarms.OnPoll(poll);
    if (actions.start[CMotionAlarms::kEmail])
        StartAlarmThread(&CTransparentWnd::PrepareEmailAlarm);
    if (actions.start[CMotionAlarms::kPager])
        StartAlarmThread(&CTransparentWnd::PreparePagerAlarm);
    if (actions.start[CMotionAlarms::kFtp])
        StartAlarmThread(&CTransparentWnd::PrepareFtpAlarm);
    if (actions.start[CMotionAlarms::kSound])
        PlayAlarmSound();
    if (actions.fullAuto) {
        m_features->EnableTracking(0);
        m_features->SFCSetFullAuto(1);
        StartKeptTimer("FULLAUTO_TIMER2", 1000);
        return;
    }
    if (actions.endEpisode) {
        m_motionSeen = false;
        PublishMotionCaptureState();
    }
    if (actions.restartTracker)
        VisionInitTrack(VisionDeviceHandle(), 1, TrackPoint{m_lastWidth / 2, m_lastHeight / 2}, camera,
                        CMotionAlarms::kNothingMoves);
}

void CTransparentWnd::PlayAlarmSound() {
    const std::string file = GetString("Alarms\\SoundAlarmWaveFile");
    const bool played = file.empty() ? platform::PlaySoundResource(platform::kSoundAlarm, true)
                                     : platform::PlaySoundFile(file, true);
    if (!played)
        platform::MessageBeep(MB_OK);
}

bool CTransparentWnd::StartAlarmThread(AlarmSending (CTransparentWnd::*prepare)()) {
    {
        std::lock_guard lock(m_alarmThreadsMutex);
        if (m_alarmsStopped)
            return false;
        ++m_alarmThreadsUsingWindow;
    }
    auto leaveWindow = [this] {
        std::lock_guard lock(m_alarmThreadsMutex);
        --m_alarmThreadsUsingWindow;
        m_alarmThreadsDone.notify_all();
    };
    try {
        // Nobody waits for the sending; the window part is waited for at the program's end.
        std::thread([this, prepare, leaveWindow] {
            AlarmSending sending = (this->*prepare)();
            leaveWindow();
            if (sending)
                sending();
        }).detach();
    } catch (const std::system_error&) {
        leaveWindow();
        return false;
    }
    return true;
}

bool CTransparentWnd::StopAlarmSenders(int timeoutMs) {
    m_alarmShared->abort = true;
    m_alarmShared->email.Stop();
    m_alarmShared->pager.Stop();
    m_alarmShared->ftp.Stop();
    std::unique_lock lock(m_alarmThreadsMutex);
    m_alarmsStopped = true;
    return m_alarmThreadsDone.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                       [this] { return m_alarmThreadsUsingWindow == 0; });
}

std::vector<std::string>
CTransparentWnd::SaveAlarmFrames(int count,
                                 const std::function<std::string(int index, const LocalTime& now)>& name) {
    std::vector<std::string> written;
    const std::string folder = TempFolder();
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    LockFrameAccess();
    // Three grabs per picture at most: a frame the capture cannot give is tried again.
    for (int attempt = 0; attempt < count * 3 && static_cast<int>(written.size()) < count; ++attempt) {
        const std::string path = folder + name(static_cast<int>(written.size()), TheClock().NowLocal());
        BYTE* pixels = nullptr;
        const DWORD bytes = CaptureAFrame(&pixels);
        if (bytes == 0)
            continue;
        const BITMAPINFOHEADER& header = GetFrameHeader();
        std::vector<BYTE> rgb = EncoderRows(header, pixels, bytes);
        const int height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
        if (rgb.empty() || !JpegFile::RGBToJpegFile(path, rgb.data(), static_cast<UINT>(header.biWidth),
                                                    static_cast<UINT>(height), TRUE, 75))
            continue;
        written.push_back(path);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    UnlockFrameAccess();
    return written;
}

int CTransparentWnd::SaveAlarmSnapshot(int count, std::string& paths) {
    const std::string instance = CurrentInstanceName();
    const std::vector<std::string> written = SaveAlarmFrames(count, [&](int index, const LocalTime& now) {
        char name[64];
        std::snprintf(name, sizeof name, "-%02d)%02d%02d%02d.jpg", index, now.hour, now.minute, now.second);
        return "(" + instance + name;
    });
    paths.clear();
    for (const std::string& path : written)
        paths += (paths.empty() ? "" : ";") + path;
    return static_cast<int>(written.size());
}

int CTransparentWnd::SaveFtpAlarmImages(int count, BOOL nameAsTime, std::string& paths) {
    const std::string instance = CurrentInstanceName();
    const std::vector<std::string> written = SaveAlarmFrames(count, [&](int index, const LocalTime& now) {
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

int CTransparentWnd::FtpUploadFile(const std::string& server, const std::string& user,
                                   const std::string& password, const std::string& folder, BOOL passive,
                                   BOOL nameAsTime, int count) {
    std::string list;
    const int written = SaveFtpAlarmImages(count, nameAsTime, list);
    if (written == 0)
        return 0;
    std::vector<std::string> paths = SplitPaths(list);
    if (paths.size() > static_cast<std::size_t>(written))
        paths.resize(static_cast<std::size_t>(written));
    return FtpUploadFiles(server, CurrentAlarmLimits().ftpPort, user, password, folder, passive != FALSE,
                          paths, &m_alarmShared->abort);
}

CTransparentWnd::AlarmSending CTransparentWnd::PrepareEmailAlarm() {
    std::shared_ptr<AlarmShared> shared = m_alarmShared;
    if (!shared->email.TryEnter())
        return {};
    auto message = std::make_shared<CEmailMessage>();
    message->m_to = GetString("Alarms\\EmailAlarmAddress");
    message->m_server = GetString("Alarms\\EmailAlarmServer");
    message->m_body = GetString("Alarms\\EmailAlarmBody");
    message->m_subject = GetString("Alarms\\EmailAlarmSubject");
    std::string images;
    if (SaveAlarmSnapshot(static_cast<int>(GetDWord("Alarms\\EmailAlarmImages")), images) > 0)
        message->m_attachments = images;
    message->m_from = message->m_to.substr(0, message->m_to.find(';'));
    return [shared, message] {
        SendEmailMessage(*message, FALSE);
        shared->email.Leave();
        return 1;
    };
}

CTransparentWnd::AlarmSending CTransparentWnd::PreparePagerAlarm() {
    std::shared_ptr<AlarmShared> shared = m_alarmShared;
    if (!shared->pager.Enter())
        return {};
    const std::string number = GetString("Alarms\\PagerAlarmPhoneNumber");
    return [shared, number] {
        {
            // The line reports to a window of its own: the main window takes WM_USER+10 and +11 as
            // the head's status and the zoom factor.
            platform::CMessageWindow window;
            window.Attach(nullptr, [](UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
            CTapiLine line(&shared->abort);
            line.Attach(window.Id());
            line.Dial(number, FALSE);
            line.HangUp();
        }
        shared->pager.Leave();
        return 1;
    };
}

CTransparentWnd::AlarmSending CTransparentWnd::PrepareFtpAlarm() {
    std::shared_ptr<AlarmShared> shared = m_alarmShared;
    if (!shared->ftp.Enter())
        return {};
    const std::string server = GetString("Alarms\\FtpAlarmServer");
    const std::string user = GetString("Alarms\\FtpAlarmUser");
    const std::string folder = GetString("Alarms\\FtpAlarmDirectory");
    const int count = static_cast<int>(GetDWord("Alarms\\FtpAlarmImages"));
    const BOOL passive = GetDWord("Alarms\\FtpAlarmPassive") != 0 ? TRUE : FALSE;
    const BOOL nameAsTime = GetDWord("Alarms\\FtpAlarmNameAsTime") != 0 ? TRUE : FALSE;
    // The password: the settings page's hex text of its Blowfish form under the user name, held
    // sealed by the settings. An empty user is no key; text that does not decode sends nothing.
    std::string password;
    bool decoded = false;
    if (!user.empty()) {
        try {
            CBuffer buffer(CBuffer::kWipe);
            const std::string hex = GetString("Alarms\\FtpAlarmPassword");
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
    if (written == 0) {
        shared->ftp.Leave();
        return [] { return 0; };
    }
    std::vector<std::string> paths = SplitPaths(list);
    if (paths.size() > static_cast<std::size_t>(written))
        paths.resize(static_cast<std::size_t>(written));
    const int port = CurrentAlarmLimits().ftpPort;
    return [shared, server, user, password, folder, passive, paths, port] {
        const int stored =
            FtpUploadFiles(server, port, user, password, folder, passive != FALSE, paths, &shared->abort);
        shared->ftp.Leave();
        return stored;
    };
}

int CTransparentWnd::EmailAlarmThread() {
    AlarmSending sending = PrepareEmailAlarm();
    return sending ? sending() : 0;
}

int CTransparentWnd::PagerAlarmThread() {
    AlarmSending sending = PreparePagerAlarm();
    return sending ? sending() : 0;
}

int CTransparentWnd::FtpAlarmThread() {
    AlarmSending sending = PrepareFtpAlarm();
    return sending ? sending() : 0;
}

void CTransparentWnd::CheckStatus() {
    // Both checks run every time: each one also opens or closes its own archive's writing.
    const BOOL stillness = CheckDiskSpaceForSurveillance(1);
    const BOOL motion = CheckDiskSpaceForSurveillance(0);
    if (stillness && motion) {
        m_lowSpaceCount = 0;
        if (m_noSpaceDlg)
            delete m_noSpaceDlg; // clears m_noSpaceDlg
        return;
    }
    ++m_lowSpaceCount;
    if (!m_noSpaceDlg && m_lowSpaceCount >= 3) {
        m_noSpaceDlg = new CNoSpaceDlg([this] { m_noSpaceDlg = nullptr; }, GetVideoWindow());
        m_noSpaceDlg->show();
    }
}
