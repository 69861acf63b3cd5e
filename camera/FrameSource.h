#pragma once
// The camera's current frame as the window's parts see it: the frame lock, the grab into the frame
// buffer, its header, the size the camera delivers and whether there is video at all. Any thread may
// grab, holding the lock from the grab until it is done with the pixels.

#include "platform/WinTypes.h"

class CCapvid;

class IFrameSource {
public:
    // FALSE when the lock could not be taken within CFrameAccess::kLockWaitMs.
    virtual BOOL LockFrameAccess() = 0;
    virtual void UnlockFrameAccess() = 0;
    // Copies the current frame into the frame buffer (the lock held): the byte count of the pixels,
    // 0 without a frame.
    virtual DWORD CaptureAFrame(BYTE** pixels, BOOL beforeCrop = FALSE, CCapvid* other = nullptr,
                                int unused = 0) = 0;
    // Another grab holds the frame buffer now (a reply may then give the last picture instead).
    virtual bool IsGrabbing() const = 0;
    // The capture object (null without a camera): its frame rate, and the tracker's frame callback
    // taken off for a grab; RestoreFrameCallback gives the callback back.
    virtual CCapvid* GetCapvid() const = 0;
    virtual void RestoreFrameCallback() = 0;
    // The header of the last grab.
    virtual const BITMAPINFOHEADER& GetFrameHeader() const = 0;
    // A capture object and an initialised video; may be asked from any thread.
    virtual BOOL IsVideoReady() const = 0;
    // The size of the frames the camera delivers now (0 before the first).
    virtual int DisplayWidth() const = 0;
    virtual int DisplayHeight() const = 0;

protected:
    ~IFrameSource() = default;
};
