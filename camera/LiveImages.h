#pragma once
// CLiveImages: the remote viewers' pictures. Live images with their reply text (kept in the image
// ring), the applet's paced frames, the public camera list's thumbnails and the message board's
// snapshots. Each reads the camera's current frame (IFrameSource::CurrentFrame), which nobody
// changes, and stamps, copies or encodes it without the frame lock; a read that finds no frame is
// tried again after 50 ms, at most three times. Pictures are written under a hidden name in their
// folder and then renamed, so a reader never sees half a file.
//
// GUI thread only. The live images of HTTP requests (BeginImageRequest) are stamped and encoded by
// CLiveImageEncoders' threads and answered here in the order of the requests; Stop (the window's
// shutdown, and the destructor) ends them.

#include "camera/FrameSource.h"
#include "camera/RemoteImageRing.h"
#include "platform/WinTypes.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CLiveImageEncoders;
class CWindowSettings;
class QObject;
class IImagePeers;
class IRemoteWindow;

class CLiveImages {
public:
    // frames: the camera's frames; sessions: the remote users; peers: the head state, zoom and voice
    // state the replies carry (SetImagePeers replaces them); isTracking: whether tracking runs now
    // (the tracker's frame callback is taken off for the thumbnails' and board's grabs then).
    CLiveImages(const CWindowSettings& settings, IFrameSource& frames, IRemoteWindow& sessions,
                IImagePeers& peers, std::function<bool()> isTracking);
    // Stop().
    ~CLiveImages();
    CLiveImages(const CLiveImages&) = delete;
    CLiveImages& operator=(const CLiveImages&) = delete;

    // At most this many live images are being encoded or wait for their turn to be answered; a
    // request beyond is answered with the newest picture, as one that meets another grab.
    static constexpr int kMaxEncodes = 64;
    // The pictures are encoded one at a time, in the order of the requests, as they are named: with
    // two names in turn, a picture made beside another only takes its name sooner, before the first
    // one's viewer fetched it, so a second encoder would mostly make pictures nobody sees.
    static constexpr int kEncoderThreads = 1;
    // How long a position read from the head service answers the image requests that follow.
    static constexpr std::int64_t kHeadReadMs = 40;

    // consoleChannel: the request came on a channel proven to be the camera user's own.
    // 0 image reply, 1 no video (or, with fullSize, no new frame), 2 not logged in.
    int HTTPImageRequest(const std::string& user, const std::string& address, BOOL consoleChannel,
                         std::string& reply, int fullSize);
    // The answer of BeginImageRequest: the reply text, or null when the live images stopped first.
    using ImageAnswer = std::function<void(const std::string* reply)>;
    // An HTTP request's live image: what HTTPImageRequest(..., 0) does and answers, but the frame is
    // only taken here (the camera's current frame) and stamped, encoded and written under a hidden
    // name on the encoders' threads; the ring, the file's name and the answer follow here, in the
    // order of the requests. A read that finds no frame is tried again after 50 ms (three tries), on
    // a timer.
    void BeginImageRequest(const std::string& user, const std::string& address, BOOL consoleChannel,
                           ImageAnswer answer);
    // Ends the encoders: requests not yet answered are answered null, encodes that run are waited
    // for at most CLiveImageEncoders::kStopWaitMs and what they made is dropped. Later requests run
    // as HTTPImageRequest does, on this thread.
    void Stop();
    // The applet's frame of stream 1 (viewers of version "3.0") or 0 into frame: its length, 0
    // without a frame, -1 when the viewer is not logged in. Within 1000 / rate ms of the stream's
    // last frame the answer is that frame's length, and frame still holds it.
    int HTTPAppletFrame(std::vector<BYTE>& frame, const std::string& user, const std::string& address,
                        BOOL consoleChannel, const std::string& session, int stream);
    // The public camera list's thumbnails in the web root; the outputs are set when given.
    BOOL CaptureLiveCamThumbnails(std::string* path, std::string* path32, BITMAPINFOHEADER* header);
    BOOL BackupLiveCamThumbnails();
    BOOL UndoLiveCamThumbnails();
    // The message board's two snapshots "<name>_s.jpg" and "<name>_l.jpg". name: 1 to 64 of
    // [A-Za-z0-9_.-], not starting with "."; anything else writes nothing.
    BOOL PHPMessageBoardImage(const std::string& user, const std::string& address, BOOL consoleChannel,
                              const std::string& name);
    // The frame rate offered to remote viewers: the capture's when it reports one, at most
    // "HttpSvr\RemoteFramerate".
    int RemoteFrameRate() const;

    CRemoteImageRing& ImageRing() { return m_imageRing; }
    IImagePeers& ImagePeers() { return *m_imagePeers; }
    // Tests put their own in place of the peers given at construction; null gives those back.
    void SetImagePeers(IImagePeers* peers) { m_imagePeers = peers ? peers : &m_ownPeers; }

private:
    struct ImageJob;
    struct Handback;
    // Admits an image request: -1 to go on (group set, the session touched), else the result with
    // the reply written.
    int AdmitImageRequest(const std::string& user, const std::string& address, BOOL consoleChannel,
                          std::string& group, std::string& reply);
    // The head's position in the view in force, in whole degrees (0, 0 without a head).
    void HeadPosition(int& x, int& y);
    // The head's position in its units, read from the head service at most once a kHeadReadMs.
    bool ReadHeadUnits(int& rightPan, int& leftTilt);
    std::string ImageReply(const std::string& name, int x, int y, const std::string& group,
                           const std::string& user);
    void TakeFrame(const std::shared_ptr<ImageJob>& job);
    // Answers the jobs at the front that are done, in order.
    void FinishJobs();

    const CWindowSettings& m_settings;
    IFrameSource& m_frames;
    CFrameReader m_reader;
    IRemoteWindow& m_sessions;
    IImagePeers& m_ownPeers;
    const std::function<bool()> m_isTracking;

    CRemoteImageRing m_imageRing;
    IImagePeers* m_imagePeers;
    // Per applet stream: when its last frame was made (monotonic ms), whether it has one, its length.
    std::int64_t m_appletLastMs[2] = {0, 0};
    bool m_appletHasFrame[2] = {false, false};
    int m_appletLastSize[2] = {0, 0};
    // The head's last position read (its time on the monotonic clock, ms).
    bool m_headRead = false;
    std::int64_t m_headReadAt = 0;
    int m_headRightPan = 0;
    int m_headLeftTilt = 0;

    // The image requests not yet answered, oldest first; the hidden names free for their files.
    std::deque<std::shared_ptr<ImageJob>> m_jobs;
    std::vector<int> m_freeParts;
    bool m_stopped = false;
    // The encoders hand finished jobs back through it to this thread (a queued call to the
    // receiver, which goes with this object: later calls are dropped).
    std::shared_ptr<Handback> m_handback;
    std::unique_ptr<QObject> m_receiver;
    std::unique_ptr<CLiveImageEncoders> m_encoders;
};
