#pragma once
// The service table of the data root: a long-running process (the head service's stand-in)
// registers itself under a service name with its state, and any process asks for a service's state
// by its exact, case-sensitive name (as the service control manager answers QueryServiceStatus).
// A registration lasts until it is withdrawn or its process ends, however it ends.

#include "platform/WinTypes.h"

#include <string>
#include <string_view>

// Service states (SERVICE_STATUS.dwCurrentState).
inline constexpr DWORD SERVICE_STOPPED = 1;
inline constexpr DWORD SERVICE_START_PENDING = 2;
inline constexpr DWORD SERVICE_STOP_PENDING = 3;
inline constexpr DWORD SERVICE_RUNNING = 4;
inline constexpr DWORD SERVICE_CONTINUE_PENDING = 5;
inline constexpr DWORD SERVICE_PAUSE_PENDING = 6;
inline constexpr DWORD SERVICE_PAUSED = 7;

namespace platform {

// This process's entry in the table.
class CServiceRegistration {
public:
    CServiceRegistration() = default;
    ~CServiceRegistration();
    CServiceRegistration(const CServiceRegistration&) = delete;
    CServiceRegistration& operator=(const CServiceRegistration&) = delete;

    // ERROR_SERVICE_EXISTS while a live process holds the name, ERROR_INVALID_PARAMETER for a state
    // outside 1..7, ERROR_INVALID_NAME for an empty name.
    LONG Register(std::string_view name, DWORD state);
    LONG SetState(DWORD state);
    void Unregister();
    bool IsRegistered() const { return m_fd >= 0; }

private:
    int m_fd = -1;
    std::string m_path;
};

// The state of a registered service: ERROR_SUCCESS with state 1..7, ERROR_SERVICE_DOES_NOT_EXIST
// (no live registration of that name: "not installed"), or another code when the table cannot be
// read at all ("cannot ask").
LONG QueryServiceState(std::string_view name, DWORD& state);

} // namespace platform
