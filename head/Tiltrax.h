#pragma once
// CTiltrax: the program's interface to a pan/tilt head. Its one implementation is the client of the
// head service (CTiltraxSvcSvrClient); create it with CreateHeadServiceClient and end it with
// release(). Angles are degrees; a device handle of -1 means no head.

#include "platform/WinTypes.h"

#include <cstdint>
#include <string>

// Statuses posted as wParam to the windows registered for head notifications (lParam: the handle).
enum HeadDeviceStatus : int {
    HEAD_DEVICE_ARRIVED = 0,
    HEAD_DEVICE_INITIALIZING = 1,
    HEAD_DEVICE_INITIALIZED = 2,
    HEAD_DEVICE_FAILED = 3,
    HEAD_DEVICE_RESETTING = 4,
    HEAD_DEVICE_REMOVED = 5,
};

// Special handles of use_device.
inline constexpr int kHeadKeepDevice = -3;   // nothing happens
inline constexpr int kHeadChooseDevice = -4; // the head chooser dialog asks the user

inline constexpr int kHeadNotificationSlots = 16;

class CTiltrax {
public:
    virtual ~CTiltrax() = default;

    // Registers with the head service under the name; the notification thread then runs. Takes at
    // most kHeadRegistrationBoundMs (5 s) in all, also while the service is stopped or starting. The
    // second argument is kept and has no effect.
    virtual bool register_client(const std::string& name, bool reserved) = 0;
    virtual bool start_enumeration() = 0;
    virtual bool reset_enumeration() = 0;
    // The next device's handle (its version into *version when given), or -1.
    virtual int next_device(std::string* version) = 0;
    // Uses that device; register true asks the service, which then announces it.
    virtual bool use_device(int handle, bool registerWithService) = 0;
    virtual bool move_to(float pan, float tilt) = 0;
    virtual bool move_by(float pan, float tilt) = 0;
    // "command" or "command=parameter": 1 when the head took it, 0 otherwise.
    virtual int send_command(const std::string& text) = 0;
    virtual bool get_position(float& pan, float& tilt) = 0;
    // The description of the device in use (at most 1023 characters).
    virtual bool get_current_description(std::string& description) = 0;
    // Kept free in the interface; nothing uses them.
    virtual void reserved_1(void* unused) = 0;
    virtual void reserved_2(void* unused) = 0;
    virtual bool reserved_3() = 0;
    // Destroys the client.
    virtual void release() = 0;
    virtual int get_device_handle() = 0;
    // The service's description of a device: name=value pairs joined by "&", at most 1023 characters.
    virtual bool get_description(int id, std::string& description) = 0;
    // The number of devices, or -1.
    virtual int get_device_count() = 0;
    // Slot 0..15: the window gets message with a HeadDeviceStatus for every notification; a window
    // of 0 empties the slot.
    virtual bool register_window(std::int32_t window, UINT message, int index) = 0;
    // true: moves and commands go over the device's own channel; false: over the main channel.
    virtual void set_channel(bool deviceChannel) = 0;
    // A count that grows before every request that may move the head or change the device in use
    // (anything but the reading requests); -1 for a client that does not count, whose head's
    // position must then always be asked.
    virtual long long commands_sent() { return -1; }
};

// A new client, or null when it cannot be made.
CTiltrax* CreateHeadServiceClient();
