#pragma once
// Devices found by an interface class and driven by numbered I/O controls (SetupDiGetClassDevs,
// SetupDiEnumDeviceInterfaces, CreateFile and DeviceIoControl on Windows). Linux has no such
// registry of interface classes, so the system's access finds no device of any class; a program or
// test that has a device installs its own access here.

#include "platform/WinTypes.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// An open device; 0 is none.
using DeviceHandle = std::intptr_t;

enum class DeviceLookup {
    Found,        // the path of the interface is known
    NoDeviceList, // the class cannot be enumerated at all
    NoInterface,  // the class has no interface at that index
};

class IDeviceInterfaces {
public:
    virtual ~IDeviceInterfaces() = default;
    // The path of the present interface number `index` of the class (a GUID in braces).
    virtual DeviceLookup FindInterface(const std::string& classGuid, int index, std::string& path) = 0;
    // Opens the device file for reading and writing; 0 when it cannot be opened.
    virtual DeviceHandle Open(const std::string& path) = 0;
    // One I/O control: in bytes go to the device, at most outBytes come back into out. False when
    // the device refused or is gone; `returned` is then 0.
    virtual bool IoControl(DeviceHandle device, DWORD code, const void* in, DWORD inBytes, void* out,
                           DWORD outBytes, DWORD& returned) = 0;
    virtual void Close(DeviceHandle device) = 0;
};

// The installed access (the system's unless one was installed). Safe from any thread; the returned
// object stays valid while the caller holds it.
std::shared_ptr<IDeviceInterfaces> DeviceInterfaces();
// Null restores the system's.
void InstallDeviceInterfaces(std::shared_ptr<IDeviceInterfaces> access);

} // namespace platform
