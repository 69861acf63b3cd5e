/*
 * Holds one device access for the whole process behind g_lock: DeviceInterfaces hands out the
 * installed object, first making the built-in one that finds nothing, and InstallDeviceInterfaces
 * replaces it.
 */
#include "platform/DeviceInterface.h"

#include <mutex>

namespace platform {

namespace {

// No interface classes exist here: every class enumerates to an empty list.
class CSystemDeviceInterfaces final : public IDeviceInterfaces {
public:
    DeviceLookup FindInterface(const std::string&, int, std::string& path) override {
        // Cleared so a caller never reads a path left from an earlier lookup.
        path.clear();
        return DeviceLookup::NoInterface;
    }
    DeviceHandle Open(const std::string&) override { return 0; }
    bool IoControl(DeviceHandle, DWORD, const void*, DWORD, void*, DWORD, DWORD& returned) override {
        returned = 0;
        return false;
    }
    void Close(DeviceHandle) override {}
};

std::mutex g_lock;
std::shared_ptr<IDeviceInterfaces> g_installed;

} // namespace

std::shared_ptr<IDeviceInterfaces> DeviceInterfaces() {
    std::lock_guard guard(g_lock);
    if (!g_installed)
        g_installed = std::make_shared<CSystemDeviceInterfaces>();
    return g_installed;
}

// Null empties g_installed, so the next DeviceInterfaces call builds a fresh built-in access.
void InstallDeviceInterfaces(std::shared_ptr<IDeviceInterfaces> access) {
    std::lock_guard guard(g_lock);
    g_installed = std::move(access);
}

} // namespace platform
