/*
 * Sends tracker commands to the in-process software tracker or to the camera device, chosen by a
 * process-wide software-mode flag. Each public call builds a TrackCommandBlock with Request and
 * fills its fields. VisionDeviceCommand and Send then route it: software mode goes to
 * SoftTrackingCommand, device mode to DeviceCommand. Image, rectangle and grid requests go through
 * Fetch's three-step exchange. In device mode each exchange first checks that the device interface
 * is still present; if it is gone, the handle is closed and the global handle cleared.
 */
#include "head/VisionDevice.h"

#include "common/Clock.h"
#include "head/SoftTracker.h"
#include "head/TrackParameters.h"
#include "platform/MessageBox.h"

#include <atomic>
#include <string>

namespace {

// Starts in software mode, where VisionDeviceOpen returns kSoftwareVisionHandle without touching
// the device.
std::atomic<bool> g_softwareMode{true};
// 0 means no handle; Send refuses 0 in either mode.
std::atomic<VisionHandle> g_handle{0};

constexpr const char* kDisconnected = "Camera disconnected? Restart app or use Tuner to reconnect";
// At most 7 polls with 50 ms between them, so at most 300 ms of pauses per fetch.
constexpr int kCaptureFlagAsks = 7;
constexpr std::int64_t kCaptureFlagPauseMs = 50;

// Takes the parameter lock briefly, so callers must not already hold a CTrackParameters.
bool PrintTd() {
    CTrackParameters parameters;
    return parameters->PRINTTD != 0;
}

void Box(const std::string& text, const std::string& caption) {
    platform::MessageBox(0, text, caption, MB_OK);
}

// The device interface must still be there before anything is sent; when it is gone the handle is
// dropped and the user told, whatever PRINTTD says.
bool DevicePresent(platform::IDeviceInterfaces& access, VisionHandle handle, const char* noListCaption,
                   const char* noInterfaceCaption) {
    std::string path;
    platform::DeviceLookup found = access.FindInterface(kVisionDeviceClass, 0, path);
    if (found == platform::DeviceLookup::Found)
        return true;
    access.Close(handle);
    VisionHandle expected = handle;
    // Clears the global only if it still holds this handle, so a handle stored meanwhile by
    // another thread is kept.
    g_handle.compare_exchange_strong(expected, 0);
    Box(kDisconnected, found == platform::DeviceLookup::NoDeviceList ? noListCaption : noInterfaceCaption);
    return false;
}

// One command to the device: the block goes out; the reply comes back into the block, or into the
// buffer for the image requests (the byte count then goes to the result field).
int DeviceCommand(VisionHandle handle, TrackCommandBlock& block, BYTE* buffer, DWORD bufferBytes) {
    auto access = platform::DeviceInterfaces();
    if (!DevicePresent(*access, handle, "Lumivue Message 4", "Lumivue Message 5"))
        return 0;
    DWORD returned = 0;
    bool sent = false;
    // For image requests the block goes out unchanged through a copy. Pixels land in buffer, and
    // the reply's byte count is written back into result.
    if (buffer) {
        TrackCommandBlock request = block;
        sent = access->IoControl(handle, kVisionCommandControl, &request, sizeof request, buffer, bufferBytes,
                                 returned);
        if (sent)
            block.result = static_cast<std::int32_t>(returned);
    } else {
        // The reply goes into a copy and replaces the block only on success, so a failed send
        // leaves the block as it was sent.
        TrackCommandBlock reply = block;
        sent = access->IoControl(handle, kVisionCommandControl, &block, sizeof block, &reply, sizeof reply,
                                 returned);
        if (sent)
            block = reply;
    }
    if (!sent) {
        if (PrintTd())
            Box("Failed to send command", "Error");
        return 0;
    }
    return 1;
}

int Send(VisionHandle handle, TrackCommandBlock& block, const char* text, BYTE* buffer, DWORD bufferBytes) {
    if (handle == 0)
        return 0;
    // Software mode passes text and ignores buffer and bufferBytes; the count written into bytes
    // is not used.
    if (VisionSoftwareMode()) {
        int bytes = 0;
        return SoftTrackingCommand(&block, sizeof block, &bytes, text);
    }
    return DeviceCommand(handle, block, buffer, bufferBytes);
}

TrackCommandBlock Request(int code, int objectId, int camera) {
    TrackCommandBlock block;
    block.command = code;
    block.objectId = objectId;
    block.camera = camera;
    return block;
}

// GET, the capture flag while the request is pending, and the delivering GET. Returns the second
// send's result and its block, or 0.
int Fetch(VisionHandle handle, TrackCommandBlock& block, BYTE* buffer, std::size_t bufferBytes) {
    // width * height * 3 is computed in 64 bits, then checked against the buffer and the DWORD
    // range. Example: 176 × 144 needs 76032 bytes.
    if (block.width <= 0 || block.height <= 0 || !buffer)
        return 0;
    std::int64_t needed = static_cast<std::int64_t>(block.width) * block.height * 3;
    if (needed > static_cast<std::int64_t>(bufferBytes) || needed > 0xFFFFFFFFll)
        return 0;
    DWORD bytes = static_cast<DWORD>(needed);
    // The first GET works on a copy, so block keeps its request fields for the delivering GET.
    TrackCommandBlock first = block;
    if (!Send(handle, first, nullptr, buffer, bytes))
        return 0;
    // flag starts equal to the command's code, so at least one poll is made. A poll result equal
    // to that code keeps it asking.
    int flag = block.command;
    for (int ask = 0; ask < kCaptureFlagAsks && flag == block.command; ++ask) {
        if (ask > 0)
            TheClock().Sleep(kCaptureFlagPauseMs);
        TrackCommandBlock poll = Request(GET_CAPTURE_FLAG, block.objectId, block.camera);
        poll.colour = block.colour;
        if (!Send(handle, poll, nullptr, nullptr, 0))
            return 0;
        flag = poll.result;
    }
    // Anything but 1 fails, including a flag that still equals the command's code after the
    // seventh poll.
    if (flag != 1)
        return 0;
    // The reply's byte count goes into block.result, which VisionGetImage returns.
    return Send(handle, block, nullptr, buffer, bytes);
}

} // namespace

bool VisionSoftwareMode() {
    return g_softwareMode.load();
}

void VisionSetSoftwareMode(bool on) {
    g_softwareMode.store(on);
}

VisionHandle VisionDeviceHandle() {
    return g_handle.load();
}

void VisionSetDeviceHandle(VisionHandle handle) {
    g_handle.store(handle);
}

VisionHandle VisionDeviceOpen() {
    if (VisionSoftwareMode())
        return kSoftwareVisionHandle;
    auto access = platform::DeviceInterfaces();
    bool print = PrintTd();
    std::string path;
    platform::DeviceLookup found = access->FindInterface(kVisionDeviceClass, 0, path);
    VisionHandle handle = 0;
    if (found == platform::DeviceLookup::Found) {
        handle = access->Open(path + "/" + kVisionDeviceFile);
    } else if (print) {
        if (found == platform::DeviceLookup::NoDeviceList)
            Box("No HDEVINFO available for this GUID", "Lumivue Message 2");
        else
            Box("No SP_INTERFACE_DEVICE_DATA available for this GUID instance", "Lumivue Message 3");
    }
    if (handle == 0 && print)
        Box("Cann't open device", "Error");
    return handle;
}

int VisionDeviceCommand(VisionHandle handle, TrackCommandBlock& block, const char* text) {
    // text matters only in software mode; DeviceCommand never sees it.
    return Send(handle, block, text, nullptr, 0);
}

int VisionDeviceParameters(VisionHandle handle) {
    // Software mode never exchanges parameters and returns 0.
    if (handle == 0 || VisionSoftwareMode())
        return 0;
    auto access = platform::DeviceInterfaces();
    if (!DevicePresent(*access, handle, "Lumivue Message 6", "Lumivue Message 7"))
        return 0;
    TrackParameterBlock block;
    {
        // The block is copied under the lock, and the lock is released before the device call, so
        // frame passes are not held up by it.
        CTrackParameters parameters;
        block = *parameters;
    }
    TrackParameterBlock reply = block;
    DWORD returned = 0;
    if (!access->IoControl(handle, kVisionParameterControl, &block, sizeof block, &reply, sizeof reply,
                           returned)) {
        // PRINTTD is read from the copy, so no lock is taken here.
        if (block.PRINTTD != 0)
            Box("Failed to send parameters", "Error");
        return 0;
    }
    CTrackParameters parameters;
    *parameters = reply;
    return 1;
}

int VisionTrack(VisionHandle handle, int objectId, TrackPoint& centre, TrackPoint& size, TrackPoint& aux,
                int& updateTime, int camera, int& result, TrackPoint& topLeft, TrackPoint& bottomRight,
                int& colour) {
    TrackCommandBlock block = Request(TRACK, objectId, camera);
    // centre and aux go out as the tracker's starting point and hint. On success all outputs are
    // taken from the reply; on failure none is touched and 0 is returned.
    block.centreX = centre.x;
    block.centreY = centre.y;
    block.auxX = aux.x;
    block.auxY = aux.y;
    block.result = 0;
    int sent = VisionDeviceCommand(handle, block);
    if (!sent)
        return 0;
    centre = {block.centreX, block.centreY};
    aux = {block.auxX, block.auxY};
    topLeft = {block.x1, block.y1};
    bottomRight = {block.x2, block.y2};
    updateTime = block.updateTime;
    colour = block.colour;
    result = block.result;
    size = {block.width, block.height};
    return sent;
}

int VisionInitTrack(VisionHandle handle, int objectId, TrackPoint start, int camera, int mode) {
    TrackCommandBlock block = Request(INIT_TRACK, objectId, camera);
    block.centreX = start.x;
    block.centreY = start.y;
    // The colour field carries the tracking mode.
    block.colour = mode;
    return VisionDeviceCommand(handle, block);
}

int VisionStopTrack(VisionHandle handle, int objectId, int camera) {
    TrackCommandBlock block = Request(STOP_TRACK, objectId, camera);
    return VisionDeviceCommand(handle, block);
}

int VisionDrawOverlayText(VisionHandle handle, int objectId, int camera, int x, int y, const char* text,
                          int value, int charWidth, int charHeight, int colour) {
    TrackCommandBlock block = Request(DRAW_OVERLAY_TEXT, objectId, camera);
    block.x1 = x;
    block.y1 = y;
    // x2 and y2 carry the character size and result carries the value. A null text is sent as an
    // empty string.
    block.x2 = charWidth;
    block.y2 = charHeight;
    block.colour = colour;
    block.result = value;
    return VisionDeviceCommand(handle, block, text ? text : "");
}

int VisionClearOverlayText(VisionHandle handle, int objectId, int camera) {
    TrackCommandBlock block = Request(CLEAR_OVERLAY_TEXT, objectId, camera);
    return VisionDeviceCommand(handle, block);
}

int VisionGetImage(VisionHandle handle, int camera, int selector, BYTE* buffer, std::size_t bufferBytes) {
    TrackCommandBlock block = Request(GET_IMAGE, 0, camera);
    block.colour = selector;
    {
        CTrackParameters parameters;
        // The size comes from the current IMAGE_X_SIZE and IMAGE_Y_SIZE; with the defaults, 176 ×
        // 144.
        block.width = parameters->IMAGE_X_SIZE;
        block.height = parameters->IMAGE_Y_SIZE;
    }
    return Fetch(handle, block, buffer, bufferBytes) ? block.result : 0;
}

int VisionGetRect(VisionHandle handle, int camera, int selector, int x1, int y1, int x2, int y2, BYTE* buffer,
                  std::size_t bufferBytes) {
    TrackCommandBlock block = Request(GET_RECT, 0, camera);
    block.colour = selector;
    block.x1 = x1;
    block.y1 = y1;
    block.x2 = x2;
    block.y2 = y2;
    // Corners are inclusive: x1 = 10, x2 = 19 gives width 10.
    block.width = x2 - x1 + 1;
    block.height = y2 - y1 + 1;
    // Returns Fetch's result rather than the byte count that VisionGetImage gives.
    return Fetch(handle, block, buffer, bufferBytes);
}

int VisionGetGrid(VisionHandle handle, int camera, int selector, int x1, int y1, int x2, int y2, int percentX,
                  int percentY, BYTE* buffer, std::size_t bufferBytes, int& width, int& height) {
    TrackCommandBlock block = Request(GET_GRID, 0, camera);
    block.colour = selector;
    block.x1 = x1;
    block.y1 = y1;
    block.x2 = x2;
    block.y2 = y2;
    // The percentages travel in the centre fields.
    block.centreX = percentX;
    block.centreY = percentY;
    // Example: x1 = 0, x2 = 175, percentX = 50 gives 176 * 50 / 100 = 88 columns.
    block.width = (x2 - x1 + 1) * percentX / 100;
    block.height = (y2 - y1 + 1) * percentY / 100;
    // The outputs are set before the fetch, so they hold the computed size even when it fails.
    width = block.width;
    height = block.height;
    return Fetch(handle, block, buffer, bufferBytes);
}
