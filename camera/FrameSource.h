#pragma once
// The camera's frames as the window's parts see them: the current frame, whether there is video, the
// size the camera delivers, and the frame lock that guards changes of the capture object.
//
// Every consumer reads a frame one way (CurrentFrame, through a CFrameReader): the picture the
// capture published last. Nobody changes a published picture, so a consumer stamps, encodes, copies
// or writes its frame without any lock for as long as it holds it. The frame lock is held only for
// the moment a read takes the capture object's current picture, and by the GUI thread while it makes,
// rebuilds or ends the capture object: never across a wait, a dialog or a message to the cell.

#include "outside/capturio/Frame.h"
#include "platform/WinTypes.h"

#include <atomic>
#include <cstddef>
#include <string>

class CCapvid;

// One frame of the camera: bottom-up rows of 24-bit blue-green-red pixels, width * 3 bytes each, no
// padding. The header gives its width, its height (positive: bottom-up) and the pixels' byte count.
// Empty (false): no frame.
struct CameraFrame {
    capturio::FramePtr picture;
    BITMAPINFOHEADER header{};

    explicit operator bool() const { return picture != nullptr; }
    const BYTE* Pixels() const { return picture ? picture->Data() : nullptr; }
    std::size_t Bytes() const { return picture ? picture->Bytes() : 0; }
    int Width() const { return header.biWidth; }
    int Height() const { return header.biHeight; }
};

// The frame of a published picture with its header; empty for null.
CameraFrame MakeCameraFrame(capturio::FramePtr picture);

class IFrameSource {
public:
    // The frame lock, for changes of the capture object (its preview rebuilt, its making and its
    // end). FALSE when it could not be taken within CFrameAccess::kLockWaitMs.
    virtual BOOL LockFrameAccess() = 0;
    virtual void UnlockFrameAccess() = 0;
    // The current frame; empty without video, without a frame yet, or when the frame lock was not had
    // within CFrameAccess::kLockWaitMs (a change of the capture held it all that time). pauseCallback:
    // the tracker's frame callback is taken off while the picture is taken (asked while tracking
    // runs). Any thread.
    virtual CameraFrame CurrentFrame(bool pauseCallback = false) = 0;
    // A frame is being read now (a reply may then give the last picture instead).
    virtual bool IsGrabbing() const = 0;
    // The capture object (null without a camera), for the GUI thread, which alone makes and ends it:
    // its frame rate and properties, the tracker's frame callback taken off; RestoreFrameCallback
    // gives the callback back.
    virtual CCapvid* GetCapvid() const = 0;
    virtual void RestoreFrameCallback() = 0;
    // A capture object and an initialised video; may be asked from any thread.
    virtual BOOL IsVideoReady() const = 0;
    // The size of the frames the camera delivers now (0 before the first).
    virtual int DisplayWidth() const = 0;
    virtual int DisplayHeight() const = 0;

protected:
    ~IFrameSource() = default;
};

// One consumer's reads of the frames (the motion capture, an alarm's snapshots, the live images...),
// the main window's CaptureAFrame of old. A read that finds no frame is said in the program log,
// "<who> got no frame from the camera", and on the console, "{ CaptureAFrame(): ERROR: <who> got no
// frame from the camera }", once for a run of such reads: the next are not, until a read finds a
// frame again. Any thread; threads may share one reader. The frames' source must outlive it.
class CFrameReader {
public:
    CFrameReader(IFrameSource& frames, std::string who) : m_frames(frames), m_who(std::move(who)) {}
    CFrameReader(const CFrameReader&) = delete;
    CFrameReader& operator=(const CFrameReader&) = delete;

    // The current frame (IFrameSource::CurrentFrame); the caller skips its work when it is empty.
    CameraFrame CaptureAFrame(bool pauseCallback = false);

private:
    IFrameSource& m_frames;
    const std::string m_who;
    std::atomic<bool> m_missing{false};
};
