#pragma once
// CLiveImages: the remote viewers' pictures. Live images with their reply text (kept in the image
// ring), the applet's paced frames, the public camera list's thumbnails and the message board's
// snapshots. Grabs hold the frame lock for the grab and the copy (or the encode) only; the pauses
// after failed grabs (50 ms, at most three) run unlocked. Pictures are written under a hidden name
// in their folder and then renamed, so a reader never sees half a file.
//
// GUI thread only; nothing to stop (it starts no thread and no timer).

#include "camera/RemoteImageRing.h"
#include "platform/WinTypes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CWindowSettings;
class IFrameSource;
class IImagePeers;
class IRemoteWindow;

class CLiveImages {
public:
    // frames: the camera's frames; sessions: the remote users; peers: the head state, zoom and voice
    // state the replies carry (SetImagePeers replaces them); isTracking: whether tracking runs now
    // (the tracker's frame callback is taken off for the thumbnails' and board's grabs then).
    CLiveImages(const CWindowSettings& settings, IFrameSource& frames, IRemoteWindow& sessions,
                IImagePeers& peers, std::function<bool()> isTracking);
    CLiveImages(const CLiveImages&) = delete;
    CLiveImages& operator=(const CLiveImages&) = delete;

    // consoleChannel: the request came on a channel proven to be the camera user's own.
    // 0 image reply, 1 no video (or, with fullSize, no new frame), 2 not logged in.
    int HTTPImageRequest(const std::string& user, const std::string& address, BOOL consoleChannel,
                         std::string& reply, int fullSize);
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
    const CWindowSettings& m_settings;
    IFrameSource& m_frames;
    IRemoteWindow& m_sessions;
    IImagePeers& m_ownPeers;
    const std::function<bool()> m_isTracking;

    CRemoteImageRing m_imageRing;
    IImagePeers* m_imagePeers;
    // Per applet stream: when its last frame was made (monotonic ms), whether it has one, its length.
    std::int64_t m_appletLastMs[2] = {0, 0};
    bool m_appletHasFrame[2] = {false, false};
    int m_appletLastSize[2] = {0, 0};
};
