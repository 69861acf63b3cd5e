#include "camera/LiveImages.h"

#include "camera/FrameSource.h"
#include "camera/ImagePeers.h"
#include "camera/LiveImageEncoders.h"
#include "camera/OcelApp.h"
#include "camera/SurveillanceImage.h"
#include "camera/WindowSettings.h"
#include "common/Clock.h"
#include "common/JpegFile.h"
#include "common/SkeyraLog.h"
#include "head/HeadEngine.h"
#include "head/TrackOverlay.h"
#include "outside/capturio/Capvid.h"
#include "outside/capturio/ImageScale.h"
#include "platform/PrivateFile.h"
#include "remote/Login.h"
#include "remote/OnlineUserTable.h"
#include "remote/RemoteWindow.h"
#include "webserver/RequestSocket.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

namespace {

void WriteLogLine(const std::string& text) {
    CSkeyraLog log;
    log.WriteLine(text);
}

constexpr int kGrabTries = 3;
constexpr int kGrabPauseMs = 50;
constexpr int kQuality = 75;

// A copy of a published frame, for a caller that draws into it (the published picture is never
// changed): the header and packed bottom-up BGR rows.
struct CopiedFrame {
    BITMAPINFOHEADER header{};
    std::vector<BYTE> pixels;
    int width = 0;
    int height = 0;
    bool Empty() const { return pixels.empty(); }
};

std::string Folder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string Leaf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The hidden name a file is written under before it takes its own.
std::string HiddenName(const std::string& path) {
    return Folder(path) + "." + Leaf(path) + ".part";
}

// Written under the hidden name and renamed over path: a reader sees the old file or the new one.
bool ReplaceFile(const std::string& path, const BYTE* data, std::size_t size) {
    platform::CReplacingFile file;
    return file.Open(path, 0644, HiddenName(path)) && file.Write(data, size) && file.Commit();
}

bool ReadAll(const std::string& path, std::vector<BYTE>& bytes) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool CopyWhole(const std::string& from, const std::string& to) {
    std::vector<BYTE> bytes;
    return ReadAll(from, bytes) && ReplaceFile(to, bytes.data(), bytes.size());
}

// Packed bottom-up BGR rows -> top-down RGB, encoded.
std::vector<BYTE> EncodeBottomUp(std::vector<BYTE> pixels, int width, int height) {
    JpegFile::BGRFromRGB(pixels.data(), static_cast<UINT>(width), static_cast<UINT>(height));
    JpegFile::VertFlipBuf(pixels.data(), static_cast<UINT>(width) * 3, static_cast<UINT>(height));
    std::vector<BYTE> jpeg(pixels.size() + 65536);
    jpeg.resize(JpegFile::RGBToJpegMemory(jpeg.data(), jpeg.size(), pixels.data(), static_cast<UINT>(width),
                                          static_cast<UINT>(height), TRUE, kQuality));
    return jpeg;
}

bool WriteJpegFile(const std::string& path, const std::vector<BYTE>& pixels, int width, int height) {
    const std::vector<BYTE> jpeg = EncodeBottomUp(pixels, width, height);
    return !jpeg.empty() && ReplaceFile(path, jpeg.data(), jpeg.size());
}

// The frame scaled by the capture library to width x height (packed bottom-up BGR).
std::vector<BYTE> Thumbnail(const CopiedFrame& frame, int width, int height) {
    std::vector<BYTE> source(sizeof(BITMAPINFOHEADER) + frame.pixels.size());
    std::memcpy(source.data(), &frame.header, sizeof(BITMAPINFOHEADER));
    std::memcpy(source.data() + sizeof(BITMAPINFOHEADER), frame.pixels.data(), frame.pixels.size());
    std::vector<BYTE> scaled(static_cast<std::size_t>(width) * height * 3);
    if (!CImageScale::CreateThumbnail(scaled.data(), source.data(), width, height))
        return {};
    return scaled;
}

// A picture name of the message board: letters, digits, "_", ".", "-", not hidden, at most 64.
bool IsPictureName(const std::string& name) {
    if (name.empty() || name.size() > 64 || name[0] == '.')
        return false;
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
              c == '.' || c == '-'))
            return false;
    return true;
}

// The current frame of the window's camera, read up to `tries` times until one comes, 50 ms apart;
// empty without video or when none came. pauseCallback: the tracker's frame callback is taken off
// while the picture is taken (the caller asks this while tracking runs).
CameraFrame GrabFrame(IFrameSource& window, CFrameReader& reader, int tries, bool pauseCallback) {
    for (int i = 0; i < tries && window.IsVideoReady(); ++i) {
        if (CameraFrame frame = reader.CaptureAFrame(pauseCallback))
            return frame;
        if (i + 1 < tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(kGrabPauseMs));
    }
    return {};
}

// A frame read as GrabFrame reads it, copied for a caller that draws into it.
CopiedFrame GrabCopy(IFrameSource& window, CFrameReader& reader, int tries, bool pauseCallback) {
    CopiedFrame copy;
    if (const CameraFrame frame = GrabFrame(window, reader, tries, pauseCallback)) {
        copy.header = frame.header;
        copy.width = frame.Width();
        copy.height = frame.Height();
        copy.pixels.assign(frame.Pixels(), frame.Pixels() + frame.Bytes());
    }
    return copy;
}

} // namespace

// An image request on its way: what the GUI thread took for it, then what the encoder made. The
// encoder sees only `work`.
struct CLiveImages::ImageJob {
    // What the encoder reads and writes (shared with its task).
    struct Work {
        capturio::FramePtr frame;
        std::string stamp;
        int points = 9;
        std::string path;  // the picture's first name, "<folder><instance>test.jpeg"
        std::string part;  // the hidden name it is written under
        bool jpeg = false; // encoded
        bool written = false;
        std::unique_ptr<platform::CReplacingFile> file;
        std::atomic<bool> done{false};
    };
    ImageAnswer answer;
    std::string user, group;
    // Answered as it stands (refused, no video) or with the newest picture (another grab in
    // progress, too many encodes), else encoded.
    bool ready = false;
    bool current = false;
    std::string reply;
    int x = 0, y = 0;
    int tries = 0;
    int partSlot = -1;
    std::shared_ptr<Work> work;
};

// The way back from the encoders to the GUI thread: a queued call to the receiver while it lives.
struct CLiveImages::Handback {
    std::mutex lock;
    QObject* receiver = nullptr; // null once the live images stop
    bool posted = false;         // a call of FinishJobs is on its way
};

CLiveImages::CLiveImages(const CWindowSettings& settings, IFrameSource& frames, IRemoteWindow& sessions,
                         IImagePeers& peers, std::function<bool()> isTracking)
    : m_settings(settings), m_frames(frames), m_reader(frames, "The live images"), m_sessions(sessions),
      m_ownPeers(peers), m_isTracking(std::move(isTracking)), m_imagePeers(&peers),
      m_handback(std::make_shared<Handback>()), m_receiver(std::make_unique<QObject>()),
      m_encoders(std::make_unique<CLiveImageEncoders>(kEncoderThreads)) {
    m_handback->receiver = m_receiver.get();
    for (int i = kMaxEncodes - 1; i >= 0; --i)
        m_freeParts.push_back(i);
}

CLiveImages::~CLiveImages() {
    Stop();
}

int CLiveImages::RemoteFrameRate() const {
    const int setting = static_cast<int>(m_settings.GetDWord("HttpSvr\\RemoteFramerate"));
    int rate = setting;
    double current = 0, highest = 0;
    if (m_frames.IsVideoReady() && m_frames.GetCapvid() &&
        m_frames.GetCapvid()->GetFrameRate(&current, &highest) && current > 0)
        rate = static_cast<int>(current);
    return rate > setting ? setting : rate;
}

int CLiveImages::AdmitImageRequest(const std::string& user, const std::string& address, BOOL consoleChannel,
                                   std::string& group, std::string& reply) {
    if (m_sessions.GetOnlineUsers().Find(user, address, consoleChannel, group) < 0) {
        reply = "SUCC=ILLEGAL&Reason=you need to login again&";
        return 2;
    }
    if (!m_frames.IsVideoReady()) {
        reply = "SUCC=NO_VIDEO&Reason=No video available&";
        return 1;
    }
    m_sessions.GetOnlineUsers().Touch(user, address, consoleChannel, FALSE);
    reply.clear();
    return -1;
}

bool CLiveImages::ReadHeadUnits(int& rightPan, int& leftTilt) {
    // A burst of requests asks the head service once: the position read within the last
    // kHeadReadMs serves them all (the frame they show is older than that).
    const std::int64_t now = TheClock().MonotonicMs();
    if (m_headRead && now >= m_headReadAt && now - m_headReadAt < kHeadReadMs) {
        rightPan = m_headRightPan;
        leftTilt = m_headLeftTilt;
        return true;
    }
    int leftPan = 0, rightTilt = 0, headPan = 0;
    m_headRead = HeadGetPosition(leftPan, leftTilt, rightPan, rightTilt, headPan);
    m_headReadAt = now;
    m_headRightPan = rightPan;
    m_headLeftTilt = leftTilt;
    return m_headRead;
}

void CLiveImages::HeadPosition(int& x, int& y) {
    x = y = 0;
    const int width = static_cast<int>(m_settings.GetDWord("VideoDriver\\ResolutionX"));
    const int height = static_cast<int>(m_settings.GetDWord("VideoDriver\\ResolutionY"));
    int leftTilt = 0, rightPan = 0;
    if (m_imagePeers->GetHeadState() == 1 && width > 0 && height > 0 && ReadHeadUnits(rightPan, leftTilt)) {
        // Back to degrees in the view the pixels were counted in: the one in force, which the
        // zoom narrows, not the stored field of view.
        const HeadEngineState view = HeadEngineSettings();
        const double degreesX = std::fabs(static_cast<double>(view.degreesPerImage[0]));
        const double degreesY = std::fabs(static_cast<double>(view.degreesPerImage[1]));
        x = static_cast<int>(HeadUnitsToPixels(HEAD_AXIS_RIGHT_PAN, rightPan) * degreesX / width);
        y = static_cast<int>(HeadUnitsToPixels(HEAD_AXIS_LEFT_TILT, leftTilt) * degreesY / height);
    }
}

std::string CLiveImages::ImageReply(const std::string& name, int x, int y, const std::string& group,
                                    const std::string& user) {
    char numbers[160];
    std::snprintf(numbers, sizeof numbers, "&XPos=%d&YPos=%d&ZPos=%d&OnlineUsers=%d&ConsoleSize=%d:%d", x, y,
                  static_cast<int>(m_imagePeers->GetZoom()), m_sessions.GetOnlineUsers().GetCount(),
                  static_cast<int>(m_settings.GetDWord("VideoDriver\\ResolutionX")),
                  static_cast<int>(m_settings.GetDWord("VideoDriver\\ResolutionY")));
    return "Filename=" + name + numbers + "&SUCC=TRUE&Group=" + group + "&UserID=" + user;
}

int CLiveImages::HTTPImageRequest(const std::string& user, const std::string& address, BOOL consoleChannel,
                                  std::string& reply, int fullSize) {
    std::string group;
    if (const int refused = AdmitImageRequest(user, address, consoleChannel, group, reply); refused >= 0)
        return refused;

    int result = 0;
    int x = 0, y = 0;
    std::string name;
    // A grab in progress elsewhere: the viewer gets the last picture instead of waiting.
    if (m_frames.IsGrabbing()) {
        name = m_imageRing.GetCurrent(x, y);
        result = fullSize ? 1 : 0;
    } else {
        const int width = static_cast<int>(m_settings.GetDWord("VideoDriver\\ResolutionX"));
        HeadPosition(x, y);
        const std::string stamp =
            SurveillanceStampText(TheClock().NowLocal(), m_settings.GetString("TimeStamp\\Suffix"));
        // Stamped and encoded straight from the camera's frame: no copy of it.
        std::vector<BYTE> jpeg;
        if (const CameraFrame frame = GrabFrame(m_frames, m_reader, kGrabTries, false))
            jpeg =
                StampAndEncodeFrame(frame.header, frame.Pixels(), frame.Bytes(), stamp, width < 320 ? 7 : 9);
        // The picture is written first; only a picture on disk enters the ring and takes its name.
        const std::string folder = m_settings.TempFolder();
        const std::string part = folder + "." + CurrentInstanceName() + "test.part";
        const std::string picture = CurrentInstanceName() + "test.jpeg";
        // A live picture need not outlive a crash: no syncs on the way of every request. Its final
        // name comes from the ring once it is written.
        platform::CReplacingFile file;
        file.SkipSync();
        bool written = false;
        if (!jpeg.empty()) {
            written = file.Open(folder + picture, 0644, part) && file.Write(jpeg.data(), jpeg.size());
            if (!written) {
                file.Discard();
                WriteLogLine("Live image: cannot write " + part);
            }
        }
        if (written) {
            name = picture;
            m_imageRing.Add(name, x, y);
            file.Retarget(folder + name + (fullSize ? "2.jpg" : ".jpg"));
            if (!file.Commit())
                WriteLogLine("Live image: cannot name " + folder + name + ".jpg");
            if (fullSize)
                name += "2";
        } else {
            name = m_imageRing.GetCurrent(x, y);
            result = fullSize ? 1 : 0;
        }
    }
    reply = ImageReply(name, x, y, group, user);
    return result;
}

void CLiveImages::BeginImageRequest(const std::string& user, const std::string& address, BOOL consoleChannel,
                                    ImageAnswer answer) {
    if (m_stopped) {
        std::string reply;
        HTTPImageRequest(user, address, consoleChannel, reply, 0);
        answer(&reply);
        return;
    }
    auto job = std::make_shared<ImageJob>();
    job->answer = std::move(answer);
    job->user = user;
    m_jobs.push_back(job);
    if (AdmitImageRequest(user, address, consoleChannel, job->group, job->reply) >= 0) {
        job->ready = true;
    } else if (m_frames.IsGrabbing() || m_freeParts.empty()) {
        // Another grab in progress, or as many encodes as are kept: the newest picture.
        job->ready = job->current = true;
    } else {
        HeadPosition(job->x, job->y);
        job->partSlot = m_freeParts.back();
        m_freeParts.pop_back();
        auto work = std::make_shared<ImageJob::Work>();
        work->stamp = SurveillanceStampText(TheClock().NowLocal(), m_settings.GetString("TimeStamp\\Suffix"));
        work->points = m_settings.GetDWord("VideoDriver\\ResolutionX") < 320 ? 7 : 9;
        const std::string folder = m_settings.TempFolder();
        work->path = folder + CurrentInstanceName() + "test.jpeg";
        work->part = folder + "." + CurrentInstanceName() + "test" + std::to_string(job->partSlot) + ".part";
        job->work = std::move(work);
        TakeFrame(job);
        return;
    }
    FinishJobs();
}

void CLiveImages::TakeFrame(const std::shared_ptr<ImageJob>& job) {
    ImageJob::Work& work = *job->work;
    // Frames are never changed once taken, so the encoder reads it without the lock.
    if (m_frames.IsVideoReady())
        work.frame = m_reader.CaptureAFrame().picture;
    ++job->tries;
    if (!work.frame && job->tries < kGrabTries && m_frames.IsVideoReady()) {
        QTimer::singleShot(kGrabPauseMs, m_receiver.get(), [this, job] {
            if (!m_stopped)
                TakeFrame(job);
        });
        return;
    }
    if (!work.frame) {
        work.done = true;
        FinishJobs();
        return;
    }
    std::shared_ptr<ImageJob::Work> task = job->work;
    std::shared_ptr<Handback> handback = m_handback;
    const bool posted = m_encoders->Post([task, handback, this] {
        const capturio::CFrame& frame = *task->frame;
        BITMAPINFOHEADER header{};
        header.biWidth = frame.Width();
        header.biHeight = frame.Height();
        header.biBitCount = 24;
        header.biCompression = BI_RGB;
        header.biSizeImage = static_cast<DWORD>(frame.Bytes());
        const std::vector<BYTE> jpeg =
            StampAndEncodeFrame(header, frame.Data(), frame.Bytes(), task->stamp, task->points);
        task->frame.reset();
        task->jpeg = !jpeg.empty();
        if (task->jpeg) {
            task->file = std::make_unique<platform::CReplacingFile>();
            task->file->SkipSync();
            task->written =
                task->file->Open(task->path, 0644, task->part) && task->file->Write(jpeg.data(), jpeg.size());
            if (!task->written)
                task->file.reset(); // the part goes
        }
        task->done = true;
        // One wake-up of the GUI thread serves every encode that ends before it runs.
        const std::lock_guard<std::mutex> hold(handback->lock);
        if (handback->receiver && !handback->posted) {
            handback->posted = true;
            QMetaObject::invokeMethod(
                handback->receiver, [this] { FinishJobs(); }, Qt::QueuedConnection);
        }
    });
    if (!posted) {
        work.frame.reset();
        work.done = true;
        FinishJobs();
    }
}

void CLiveImages::FinishJobs() {
    {
        // Encodes that end from now on call again.
        const std::lock_guard<std::mutex> hold(m_handback->lock);
        m_handback->posted = false;
    }
    while (!m_jobs.empty()) {
        const std::shared_ptr<ImageJob> job = m_jobs.front();
        if (!job->ready && !(job->work && job->work->done))
            return;
        m_jobs.pop_front();
        if (!job->ready) {
            ImageJob::Work& work = *job->work;
            std::string name;
            int x = job->x, y = job->y;
            if (work.written) {
                name = Leaf(work.path);
                m_imageRing.Add(name, x, y);
                const std::string folder = Folder(work.path);
                work.file->Retarget(folder + name + ".jpg");
                if (!work.file->Commit())
                    WriteLogLine("Live image: cannot name " + folder + name + ".jpg");
            } else {
                if (work.jpeg)
                    WriteLogLine("Live image: cannot write " + work.part);
                name = m_imageRing.GetCurrent(x, y);
            }
            work.file.reset();
            job->reply = ImageReply(name, x, y, job->group, job->user);
        } else if (job->current) {
            int x = 0, y = 0;
            const std::string name = m_imageRing.GetCurrent(x, y);
            job->reply = ImageReply(name, x, y, job->group, job->user);
        }
        if (job->partSlot >= 0) {
            m_freeParts.push_back(job->partSlot);
            job->partSlot = -1;
        }
        if (job->answer)
            job->answer(&job->reply);
    }
}

void CLiveImages::Stop() {
    if (m_stopped)
        return;
    m_stopped = true;
    {
        const std::lock_guard<std::mutex> hold(m_handback->lock);
        m_handback->receiver = nullptr;
    }
    m_encoders->Stop(CLiveImageEncoders::kStopWaitMs);
    // What is still waiting is answered null: its connection closes unanswered.
    std::deque<std::shared_ptr<ImageJob>> jobs;
    jobs.swap(m_jobs);
    for (const std::shared_ptr<ImageJob>& job : jobs) {
        if (job->work && job->work->done)
            job->work->file.reset(); // its part goes
        if (job->answer)
            job->answer(nullptr);
    }
    m_receiver.reset();
}

int CLiveImages::HTTPAppletFrame(std::vector<BYTE>& frame, const std::string& user,
                                 const std::string& address, BOOL consoleChannel, const std::string& session,
                                 int stream) {
    stream = stream ? 1 : 0;
    std::string group;
    if (m_sessions.GetOnlineUsers().Find(user, address, consoleChannel, group) >= 0)
        m_sessions.GetOnlineUsers().Touch(user, address, consoleChannel, FALSE);
    else if (m_sessions.GetOnlineUsers().FindBySession(user, session, group) >= 0)
        m_sessions.GetOnlineUsers().TouchBySession(user, session, FALSE);
    else
        return -1;

    int rate = RemoteFrameRate();
    if (rate < 1)
        rate = 1;
    // Paced on the monotonic clock: a step of the wall clock neither freezes nor floods a stream.
    const std::int64_t now = TheClock().MonotonicMs();
    if (m_appletHasFrame[stream] && now - m_appletLastMs[stream] < 1000 / rate &&
        m_appletLastSize[stream] <= static_cast<int>(frame.size()))
        return m_appletLastSize[stream];

    const LocalTime time = TheClock().NowLocal();
    CopiedFrame copy;
    if (!m_frames.IsGrabbing())
        copy = GrabCopy(m_frames, m_reader, kGrabTries, false);
    if (copy.Empty())
        return 0;
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", time.year, time.month, time.day,
                  time.hour, time.minute, time.second);
    const int glyph = m_settings.GetDWord("VideoDriver\\ResolutionX") < 320 ? 4 : 6;
    TrackFrame track{copy.pixels.data(), copy.width, copy.height};
    DrawVectorText(5, copy.height - 9, glyph, glyph, 15, text, track);
    std::vector<BYTE> jpeg = EncodeBottomUp(std::move(copy.pixels), copy.width, copy.height);
    if (jpeg.empty() || jpeg.size() > static_cast<std::size_t>(CRequestSocket::kMaxFrameBytes))
        return 0;
    frame = std::move(jpeg);
    m_appletLastMs[stream] = now;
    m_appletHasFrame[stream] = true;
    m_appletLastSize[stream] = static_cast<int>(frame.size());
    return m_appletLastSize[stream];
}

BOOL CLiveImages::CaptureLiveCamThumbnails(std::string* path, std::string* path32, BITMAPINFOHEADER* header) {
    const CopiedFrame frame = GrabCopy(m_frames, m_reader, 1, m_isTracking());
    if (frame.Empty())
        return FALSE;
    if (header)
        *header = frame.header;
    const std::string root = m_settings.WebRoot() + "/";
    if (!WriteJpegFile(root + "thumbnail_l.jpg", frame.pixels, frame.width, frame.height))
        return FALSE;
    const std::vector<BYTE> small = Thumbnail(frame, 120, 90);
    if (small.empty() || !WriteJpegFile(root + "thumbnail.jpg", small, 120, 90))
        return FALSE;
    const std::vector<BYTE> tiny = Thumbnail(frame, 32, 32);
    if (tiny.empty() || !WriteJpegFile(root + "thumbnail32.jpg", tiny, 32, 32))
        return FALSE;
    if (path)
        *path = root + "thumbnail.jpg";
    if (path32)
        *path32 = root + "thumbnail32.jpg";
    return TRUE;
}

BOOL CLiveImages::BackupLiveCamThumbnails() {
    const std::string root = m_settings.WebRoot() + "/";
    for (const char* name : {"thumbnail", "thumbnail32", "thumbnail_l"})
        if (!CopyWhole(root + name + ".jpg", root + name + ".bak"))
            return FALSE;
    return TRUE;
}

BOOL CLiveImages::UndoLiveCamThumbnails() {
    const std::string root = m_settings.WebRoot() + "/";
    // Whole files change places, whatever their size.
    auto swap = [&root](const char* name) {
        std::vector<BYTE> backup, current;
        if (!ReadAll(root + name + ".bak", backup) || !ReadAll(root + name + ".jpg", current))
            return false;
        return ReplaceFile(root + name + ".bak", current.data(), current.size()) &&
               ReplaceFile(root + name + ".jpg", backup.data(), backup.size());
    };
    if (!swap("thumbnail"))
        return FALSE;
    if (!CopyWhole(root + "thumbnail_l.bak", root + "thumbnail_l.jpg"))
        return FALSE;
    return swap("thumbnail32") ? TRUE : FALSE;
}

BOOL CLiveImages::PHPMessageBoardImage(const std::string& user, const std::string& address,
                                       BOOL consoleChannel, const std::string& name) {
    std::string group;
    if (m_sessions.GetOnlineUsers().Find(user, address, consoleChannel, group) < 0 ||
        !IsAccessAllowed(m_sessions, group, ""))
        return FALSE;
    m_sessions.GetOnlineUsers().Touch(user, address, consoleChannel, FALSE);
    // The name stays inside the board's folder and is no hidden file.
    if (!IsPictureName(name))
        return FALSE;
    const CopiedFrame frame = GrabCopy(m_frames, m_reader, 1, m_isTracking());
    if (frame.Empty())
        return FALSE;
    const std::string base = m_settings.WebRoot() + "/MessageBoard/" + name;
    const std::vector<BYTE> small = Thumbnail(frame, 120, 90);
    if (small.empty() || !WriteJpegFile(base + "_s.jpg", small, 120, 90))
        return FALSE;
    return WriteJpegFile(base + "_l.jpg", frame.pixels, frame.width, frame.height) ? TRUE : FALSE;
}
