#pragma once
// Helpers of the camera tests: a parent window of our own (the panel's cell stand-in) that records
// what it receives, waiting for posted messages while the event loop runs, and what a camera needs
// stored to start alone in a test (free ports, the synthetic camera).

#include "platform/MessageWindow.h"
#include "platform/Messages.h"
#include "platform/Registry.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WaitFor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <arpa/inet.h>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <functional>
#include <netinet/in.h>
#include <random>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace corvanta::test {

struct ReceivedMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

class RecordingWindow {
public:
    RecordingWindow() {
        m_window.Attach(&m_widget, [this](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            received.push_back({message, wParam, lParam});
            // A cell answers the records of the camera.
            return message == WM_COPYDATA ? 1 : 0;
        });
    }
    HWND Id() const { return m_window.Id(); }
    std::vector<ReceivedMessage> received;

private:
    QWidget m_widget;
    platform::CMessageWindow m_window;
};

// One record of the camera to its cell.
struct PanelRecord {
    int code = 0;
    std::string text; // up to its terminating zero
    int senderPid = 0;
    HWND sender = 0;
};

// The record a WM_COPYDATA being handled carries, with the process that sent it.
inline PanelRecord ReadPanelRecord(WPARAM wParam, LPARAM lParam) {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    PanelRecord record;
    if (data && data->lpData && data->cbData >= 104) {
        const char* bytes = static_cast<const char*>(data->lpData);
        std::memcpy(&record.code, bytes, 4);
        record.text.assign(bytes + 104, strnlen(bytes + 104, data->cbData - 104));
    }
    record.senderPid = platform::MessageSenderPid();
    record.sender = static_cast<HWND>(wParam);
    return record;
}

// The panel's cell: answers every record with `answer` and keeps them.
class CellWindow {
public:
    CellWindow() {
        m_window.Attach(&m_widget, [this](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (message != WM_COPYDATA)
                return 0;
            records.push_back(ReadPanelRecord(wParam, lParam));
            if (seen)
                seen(records.back());
            return answer;
        });
    }
    HWND Id() const { return m_window.Id(); }
    // The records of one code, oldest first.
    std::vector<PanelRecord> Of(int code) const {
        std::vector<PanelRecord> out;
        for (const auto& r : records)
            if (r.code == code)
                out.push_back(r);
        return out;
    }
    std::vector<PanelRecord> records;
    LRESULT answer = 1;
    // Called with each record after it was kept.
    std::function<void(const PanelRecord&)> seen;

private:
    QWidget m_widget;
    platform::CMessageWindow m_window;
};

// A socket on the port at the IPv4 address (dotted), listening or only bound, as another program
// may hold a port; -1 when the port is taken.
inline int HoldPort(int port, const char* dotted, bool listening) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (fd < 0 || inet_pton(AF_INET, dotted, &address.sin_addr) != 1 ||
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        (listening && listen(fd, 5) != 0)) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    return fd;
}

// A socket listening on the port on every address; -1 when the port is taken.
inline int ListenOn(int port) {
    return HoldPort(port, "0.0.0.0", true);
}

// Ways another program can hold a port; only the last answers a connection to 127.0.0.1.
struct PortHolder {
    const char* what;
    const char* address;
    bool listening;
};
inline constexpr PortHolder kPortHolders[] = {
    {"a socket bound but not listening", "0.0.0.0", false},
    {"a listener on 127.0.0.2 only", "127.0.0.2", true},
    {"a listener on every address", "0.0.0.0", true},
};

// True when a connection to 127.0.0.1:port is accepted (by a listener, not by the probe itself).
inline bool Accepts(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (ok && DropSelfConnection(fd))
        return false;
    if (fd >= 0)
        close(fd);
    return ok;
}

// The ports to pick from: away from the ports a first start takes (9000...) and outside the range
// the system takes the source ports of outgoing connections from (its "local port range"). A port
// of that range may become any process's source port between the pick and the server's listen,
// and a server cannot listen on a port that a connection holds.
inline std::pair<int, int> PickablePorts() {
    int low = 32768, high = 60999;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low >> high;
    if (low > 21000)
        return {20000, low - 1};
    if (high < 64535)
        return {high + 1, 65535};
    return {20000, 60000}; // every port is a source port here
}

// Claims the port for this process among the test processes of the machine, until it ends: two
// tests that pick the same port before either listens would otherwise share it. The claim is an
// abstract socket name, which goes with the process.
inline bool ClaimPort(int port) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = "corvanta-test-port-" + std::to_string(port);
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        if (fd >= 0)
            close(fd);
        return false;
    }
    return true; // the descriptor stays open: the claim lasts as long as the process
}

// The first of `count` consecutive free ports, claimed for this process.
inline int FreePorts(int count) {
    std::random_device seed;
    std::mt19937 random(seed());
    const auto [low, high] = PickablePorts();
    std::uniform_int_distribution<int> pick(low, high - count + 1);
    for (;;) {
        int base = pick(random);
        std::vector<int> held;
        for (int i = 0; i < count; ++i) {
            int fd = ListenOn(base + i);
            if (fd < 0)
                break;
            held.push_back(fd);
        }
        bool free = static_cast<int>(held.size()) == count;
        for (int fd : held)
            close(fd);
        for (int i = 0; free && i < count; ++i)
            free = ClaimPort(base + i);
        if (free)
            return base;
    }
}

inline void StoreDword(const std::string& key, const std::string& name, DWORD value) {
    platform::CRegKey k;
    k.Create(HKEY_LOCAL_MACHINE, key);
    k.SetValue(name, REG_DWORD, &value, sizeof value);
}

// The DWORD value, 0 when it cannot be read.
inline DWORD ReadDword(const std::string& key, const std::string& name) {
    platform::CRegKey k;
    DWORD value = 0, size = sizeof value;
    if (k.Open(HKEY_LOCAL_MACHINE, key) != 0 || k.QueryValue(name, nullptr, &value, &size) != 0)
        return 0;
    return value;
}

inline void StoreString(const std::string& key, const std::string& name, const std::string& text) {
    platform::CRegKey k;
    k.Create(HKEY_LOCAL_MACHINE, key);
    k.SetValue(name, REG_SZ, text.c_str(), text.size() + 1);
}

inline std::string CameraKey(const std::string& instance) {
    return "Software\\Corvanta\\Gridvue\\Lumivues\\" + instance;
}

// Stores the ports of the camera (HTTP httpPort, command socket httpPort + 1) and its device.
inline void PrepareCamera(const std::string& instance, int httpPort,
                          const std::string& devicePath = "synthetic:0", const std::string& deviceName = "") {
    StoreDword(CameraKey(instance) + "\\HttpSvr", "Port", static_cast<DWORD>(httpPort));
    StoreDword(CameraKey(instance) + "\\PHPSocket", "Port", static_cast<DWORD>(httpPort + 1));
    StoreString(CameraKey(instance) + "\\VideoDriver", "DevicePath", devicePath);
    StoreString(CameraKey(instance) + "\\VideoDriver", "DeviceName", deviceName);
}

// Cameras that start for the first time take 9000, 9010, ... in turn (the HTTP port and the next one),
// skipping the ports listed in the globals' "HttpSvr\PortsUsed". Lists there every first-start port
// before the first `cameras` free ones in a row (others may be taken by any camera on this machine),
// so that the next first starts take free ports; returns the first of them.
inline int ListTakenFirstStartPorts(int cameras = 1) {
    auto pairFree = [](int port) {
        const int first = ListenOn(port);
        const int second = first >= 0 ? ListenOn(port + 1) : -1;
        for (int fd : {first, second})
            if (fd >= 0)
                close(fd);
        return second >= 0;
    };
    std::string listed;
    int base = 9000;
    for (;; base += 10) {
        bool free = true;
        for (int i = 0; i < cameras && free; ++i)
            free = pairFree(base + 10 * i);
        if (free || base >= 30000)
            break;
        listed += "," + std::to_string(base);
    }
    if (!listed.empty())
        StoreString("Software\\Corvanta\\Gridvue\\LumivueGlobals\\HttpSvr", "PortsUsed", listed);
    return base;
}

} // namespace corvanta::test
