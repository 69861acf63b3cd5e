/*
 * Provides the line functions over AT-command modems on the serial ports listed in the registry.
 * Maps guarded by g_mutex tie apps, lines and calls to ids drawn from one counter; each open line
 * owns a port descriptor, a wake pipe and a reader thread that turns modem result lines into
 * messages. Messages are queued on the owning App and delivered only when the application calls
 * lineProcessMessages, which runs the callback on the caller's thread. The calls go
 * lineInitialize, lineOpen, lineMakeCall, lineDrop and lineDeallocateCall, lineClose,
 * lineShutdown.
 */
#include "platform/Tapi.h"

#include "platform/Registry.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// The six callback arguments in order; in call messages device carries the call handle, in
// LINE_CLOSE the line handle.
struct Message {
    DWORD device, message;
    DWORD_PTR instance, param1, param2, param3;
};

// mutex and arrived guard queue only; callback and ports are set before the App is put in g_apps
// and never changed after.
struct App {
    LineCallback callback;
    std::vector<std::string> ports;
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<Message> queue;
};

// Fields besides fd, wake and reader change under g_mutex. call is 0 without a call;
// pendingRequest is the id lineMakeCall returned, answered by one LINE_REPLY.
struct Line {
    HLINE id = 0;
    HLINEAPP app = 0;
    DWORD_PTR instance = 0;
    int fd = -1;
    int wake[2] = {-1, -1};
    std::thread reader;
    HCALL call = 0;
    DWORD state = 0;
    LONG pendingRequest = 0;
};

std::mutex g_mutex;
std::map<HLINEAPP, std::shared_ptr<App>> g_apps;
std::map<HLINE, std::shared_ptr<Line>> g_lines;
std::map<HCALL, HLINE> g_calls;
// One counter hands out app, line, call and request ids, so no two coincide; it starts at 1
// because 0 means none.
std::uint32_t g_next = 1;

int ModemReplyMs() {
    const char* text = std::getenv("CORVANTA_MODEM_REPLY_MS");
    int value = text ? std::atoi(text) : 0;
    // Milliseconds to wait for the modem; 3000 when the variable is unset, zero, negative or not a
    // number.
    return value > 0 ? value : 3000;
}

std::vector<std::string> ConfiguredPorts() {
    std::vector<std::string> ports;
    CRegKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, "Software\\Corvanta\\Telephony") != ERROR_SUCCESS)
        return ports;
    DWORD type = 0;
    std::string data;
    if (key.QueryValue("Ports", type, data) != ERROR_SUCCESS)
        return ports;
    // REG_MULTI_SZ separates ports with NUL; any other type is one string split on ';', each piece
    // cut at its first NUL so a stored terminator is not kept.
    const char separator = type == REG_MULTI_SZ ? '\0' : ';';
    std::string::size_type start = 0;
    while (start < data.size()) {
        auto end = data.find(separator, start);
        if (end == std::string::npos)
            end = data.size();
        std::string port = data.substr(start, end - start);
        if (type != REG_MULTI_SZ)
            port = port.substr(0, port.find('\0'));
        if (!port.empty())
            ports.push_back(port);
        start = end + 1;
    }
    return ports;
}

int OpenPort(const std::string& path) {
    // O_NONBLOCK so opening a serial device does not wait for a carrier; O_NOCTTY keeps it from
    // becoming the controlling terminal.
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    termios settings{};
    if (tcgetattr(fd, &settings) == 0) {
        // Raw mode: no echo, no line editing and no CR translation, so bytes reach Exchange as the
        // modem sends them.
        cfmakeraw(&settings);
        tcsetattr(fd, TCSANOW, &settings);
    }
    // Answers left over from an earlier use would be taken for the answers to our commands.
    tcflush(fd, TCIFLUSH);
    return fd;
}

bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // On the non-blocking port a full output buffer is waited out with poll for up to the
        // reply timeout, then the write fails.
        if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            if (poll(&p, 1, ModemReplyMs()) <= 0)
                return false;
            continue;
        }
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Sends one command and collects the modem's lines up to OK or ERROR. False on ERROR, silence or a
// port that fails.
bool Exchange(int fd, const std::string& command, std::vector<std::string>& lines) {
    lines.clear();
    if (!WriteAll(fd, command + "\r"))
        return false;
    // One deadline covers the whole reply, not each read.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ModemReplyMs());
    std::string pending;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        int r = poll(&p, 1, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        char buffer[256];
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return false;
        pending.append(buffer, static_cast<std::size_t>(n));
        std::string::size_type end;
        // Splits on CR or LF alone, so CRLF leaves an empty line that is skipped; the modem's echo
        // of the command is skipped too.
        while ((end = pending.find_first_of("\r\n")) != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (line.empty() || line == command)
                continue;
            if (line == "OK")
                return true;
            if (line == "ERROR")
                return false;
            // Information lines, such as the class list of AT+FCLASS=?, are handed to the caller.
            lines.push_back(line);
        }
    }
}

// Looks up the App under g_mutex and queues under the App's own mutex, never holding both; a
// message for an app already shut down is dropped.
void Post(HLINEAPP appId, const Message& message) {
    std::shared_ptr<App> app;
    {
        std::lock_guard lock(g_mutex);
        auto it = g_apps.find(appId);
        if (it == g_apps.end())
            return;
        app = it->second;
    }
    std::lock_guard lock(app->mutex);
    app->queue.push_back(message);
    app->arrived.notify_all();
}

// A result code of the modem during a call (under g_mutex). Returns the messages it gives.
std::vector<Message> OnResult(Line& line, const std::string& text) {
    std::vector<Message> out;
    // Results arriving without a call, e.g. after lineDeallocateCall, give no messages.
    if (!line.call)
        return out;
    // The first result after lineMakeCall answers its request with LINE_REPLY, param1 the request
    // id, param2 the result; later results send no reply.
    auto reply = [&](LONG result) {
        if (line.pendingRequest) {
            out.push_back({line.call, LINE_REPLY, line.instance, static_cast<DWORD_PTR>(line.pendingRequest),
                           static_cast<DWORD_PTR>(static_cast<DWORD>(result)), 0});
            line.pendingRequest = 0;
        }
    };
    auto state = [&](DWORD newState, DWORD mode) {
        line.state = newState;
        out.push_back({line.call, LINE_CALLSTATE, line.instance, newState, mode, 0});
    };
    if (text == "OK") {
        reply(0);
    } else if (text.rfind("CONNECT", 0) == 0) {
        reply(0);
        state(LINECALLSTATE_CONNECTED, 0);
    } else if (text == "BUSY") {
        reply(0);
        state(LINECALLSTATE_BUSY, 0);
    } else if (text == "NO CARRIER") {
        reply(0);
        state(LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_NORMAL);
    } else if (text == "NO ANSWER") {
        reply(0);
        state(LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_NOANSWER);
    } else if (text == "NO DIALTONE" || text == "NO DIAL TONE") {
        reply(0);
        state(LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_NODIALTONE);
    } else if (text == "ERROR") {
        // ERROR answers the request but leaves the call state as it was.
        reply(LINEERR_OPERATIONFAILED);
    }
    return out;
}

void ReadModem(std::shared_ptr<Line> line) {
    std::string pending;
    while (true) {
        pollfd p[2] = {{line->fd, POLLIN, 0}, {line->wake[0], POLLIN, 0}};
        // Blocks until modem data or a byte on the wake pipe; CloseLine writes that byte to end
        // this thread.
        int r = poll(p, 2, -1);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0 || (p[1].revents & POLLIN))
            return;
        if (p[0].revents & (POLLERR | POLLNVAL))
            return;
        char buffer[256];
        ssize_t n = read(line->fd, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0) {
            // A pseudo-terminal without its other end reads as an error: the modem is gone.
            Post(line->app, {line->id, LINE_CLOSE, line->instance, 0, 0, 0});
            return;
        }
        pending.append(buffer, static_cast<std::size_t>(n));
        std::string::size_type end;
        while ((end = pending.find_first_of("\r\n")) != std::string::npos) {
            std::string text = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (text.empty())
                continue;
            std::vector<Message> messages;
            {
                std::lock_guard lock(g_mutex);
                // OnResult runs under g_mutex because lineMakeCall and lineDrop change the same
                // call fields; posting waits until it is released, since Post takes g_mutex
                // itself.
                messages = OnResult(*line, text);
            }
            for (const Message& message : messages)
                Post(line->app, message);
        }
    }
}

// Wakes and joins the reader before closing descriptors, so the thread never reads a closed
// descriptor. Callers run it after the line left g_lines and without g_mutex, which the reader may
// be waiting for.
void CloseLine(const std::shared_ptr<Line>& line) {
    if (line->wake[1] >= 0) {
        char byte = 1;
        [[maybe_unused]] ssize_t ignored = write(line->wake[1], &byte, 1);
    }
    if (line->reader.joinable())
        line->reader.join();
    for (int fd : {line->fd, line->wake[0], line->wake[1]})
        if (fd >= 0)
            close(fd);
    line->fd = line->wake[0] = line->wake[1] = -1;
}

// Only dial-string characters pass, so no CR or other byte can end or extend the ATD command.
bool IsDialString(const std::string& number) {
    return !number.empty() &&
           number.find_first_not_of("0123456789*#,+ABCDabcdPTWptw!@ -()") == std::string::npos;
}

} // namespace

// Ports are read once here; device ids index this App's list, so a registry change needs a new
// lineInitialize.
LONG lineInitialize(HLINEAPP* appOut, LineCallback callback, DWORD* deviceCount) {
    if (!appOut || !deviceCount)
        return LINEERR_INVALPARAM;
    auto app = std::make_shared<App>();
    app->callback = std::move(callback);
    app->ports = ConfiguredPorts();
    std::lock_guard lock(g_mutex);
    HLINEAPP id = g_next++;
    g_apps[id] = app;
    *appOut = id;
    *deviceCount = static_cast<DWORD>(app->ports.size());
    return 0;
}

// Lines leave the maps under g_mutex and are closed only after it is released, as CloseLine needs.
LONG lineShutdown(HLINEAPP app) {
    std::vector<std::shared_ptr<Line>> lines;
    {
        std::lock_guard lock(g_mutex);
        if (!g_apps.erase(app))
            return LINEERR_INVALAPPHANDLE;
        for (auto it = g_lines.begin(); it != g_lines.end();) {
            if (it->second->app == app) {
                g_calls.erase(it->second->call);
                lines.push_back(it->second);
                it = g_lines.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const auto& line : lines)
        CloseLine(line);
    return 0;
}

LONG lineNegotiateAPIVersion(HLINEAPP app, DWORD device, DWORD low, DWORD high, DWORD* version) {
    std::lock_guard lock(g_mutex);
    auto it = g_apps.find(app);
    if (it == g_apps.end())
        return LINEERR_INVALAPPHANDLE;
    if (device >= it->second->ports.size())
        return LINEERR_BADDEVICEID;
    if (high < 0x10003 || low > 0x30000 || !version)
        return LINEERR_OPERATIONUNAVAIL;
    *version = std::min<DWORD>(high, 0x30000);
    return 0;
}

LONG lineGetDevCaps(HLINEAPP app, DWORD device, LineDevCaps& caps) {
    std::string port;
    {
        std::lock_guard lock(g_mutex);
        auto it = g_apps.find(app);
        if (it == g_apps.end())
            return LINEERR_INVALAPPHANDLE;
        if (device >= it->second->ports.size())
            return LINEERR_BADDEVICEID;
        port = it->second->ports[device];
    }
    // Probes the modem: an answer to AT adds data-call features, and a class list from AT+FCLASS=?
    // containing 8 adds voice. A port that opens but stays silent still succeeds with only the
    // name set.
    caps = LineDevCaps();
    caps.name = port;
    int fd = OpenPort(port);
    if (fd < 0)
        return LINEERR_NODRIVER;
    std::vector<std::string> lines;
    if (Exchange(fd, "AT", lines)) {
        caps.lineFeatures |= LINEFEATURE_MAKECALL;
        caps.mediaModes |= LINEMEDIAMODE_DATAMODEM;
        if (Exchange(fd, "AT+FCLASS=?", lines)) {
            for (const std::string& line : lines) {
                // A list such as "0,1,2,8" or "(0-2,8)".
                std::string classes = line;
                for (char& c : classes)
                    if (c == '(' || c == ')' || c == '-')
                        c = ',';
                // Brackets and dashes become commas and the list is wrapped in commas: "(0-2,8)"
                // becomes ",,0,2,8,," and matches ",8,", while "18" never does.
                if (("," + classes + ",").find(",8,") != std::string::npos) {
                    caps.bearerModes |= LINEBEARERMODE_VOICE;
                    caps.mediaModes |= LINEMEDIAMODE_INTERACTIVEVOICE;
                }
            }
        }
    }
    close(fd);
    return 0;
}

LONG lineOpen(HLINEAPP app, DWORD device, HLINE* lineOut, DWORD_PTR instance) {
    std::string port;
    {
        std::lock_guard lock(g_mutex);
        auto it = g_apps.find(app);
        if (it == g_apps.end())
            return LINEERR_INVALAPPHANDLE;
        if (device >= it->second->ports.size())
            return LINEERR_BADDEVICEID;
        port = it->second->ports[device];
    }
    if (!lineOut)
        return LINEERR_INVALPARAM;
    auto line = std::make_shared<Line>();
    line->app = app;
    line->instance = instance;
    line->fd = OpenPort(port);
    if (line->fd < 0)
        return LINEERR_RESOURCEUNAVAIL;
    if (pipe2(line->wake, O_CLOEXEC) != 0) {
        close(line->fd);
        return LINEERR_RESOURCEUNAVAIL;
    }
    {
        std::lock_guard lock(g_mutex);
        line->id = g_next++;
        g_lines[line->id] = line;
    }
    // The line is already in g_lines, so a thread that cannot start is undone through lineClose.
    try {
        line->reader = std::thread(ReadModem, line);
    } catch (const std::system_error&) {
        lineClose(line->id);
        return LINEERR_RESOURCEUNAVAIL;
    }
    *lineOut = line->id;
    return 0;
}

LONG lineMakeCall(HLINE lineId, HCALL* call, const std::string& number) {
    if (!call || !IsDialString(number))
        return LINEERR_INVALPARAM;
    std::shared_ptr<Line> line;
    LONG request = 0;
    {
        std::lock_guard lock(g_mutex);
        auto it = g_lines.find(lineId);
        if (it == g_lines.end())
            return LINEERR_INVALLINEHANDLE;
        line = it->second;
        if (line->call)
            return LINEERR_INVALCALLSTATE;
        // The call handle and the request id come from the shared counter; the request id is the
        // positive return value that LINE_REPLY's param1 later matches.
        line->call = g_next++;
        line->state = LINECALLSTATE_DIALING;
        request = static_cast<LONG>(g_next++);
        line->pendingRequest = request;
        g_calls[line->call] = lineId;
        *call = line->call;
    }
    // Written without g_mutex so a slow port holds up no other line; the modem's answer arrives
    // through ReadModem.
    if (!WriteAll(line->fd, "ATD" + number + "\r")) {
        std::lock_guard lock(g_mutex);
        g_calls.erase(line->call);
        // A failed write undoes the call, leaving the line free for another lineMakeCall.
        line->call = 0;
        line->pendingRequest = 0;
        *call = 0;
        return LINEERR_OPERATIONFAILED;
    }
    Post(line->app, {*call, LINE_CALLSTATE, line->instance, LINECALLSTATE_DIALING, 0, 0});
    return request;
}

LONG lineDrop(HCALL call) {
    std::shared_ptr<Line> line;
    {
        std::lock_guard lock(g_mutex);
        auto it = g_calls.find(call);
        if (it == g_calls.end() || !g_lines.count(it->second))
            return LINEERR_INVALCALLHANDLE;
        line = g_lines[it->second];
        // Clears the pending request so no LINE_REPLY follows for the dial; the call stays in
        // g_calls until lineDeallocateCall.
        line->state = LINECALLSTATE_IDLE;
        line->pendingRequest = 0;
    }
    return WriteAll(line->fd, "ATH\r") ? 0 : LINEERR_OPERATIONFAILED;
}

LONG lineDeallocateCall(HCALL call) {
    std::lock_guard lock(g_mutex);
    auto it = g_calls.find(call);
    if (it == g_calls.end())
        return LINEERR_INVALCALLHANDLE;
    // The line may already be closed; the handle is freed either way, and call 0 lets lineMakeCall
    // start a new call.
    if (auto line = g_lines.find(it->second); line != g_lines.end())
        line->second->call = 0;
    g_calls.erase(it);
    return 0;
}

LONG lineClose(HLINE lineId) {
    std::shared_ptr<Line> line;
    {
        std::lock_guard lock(g_mutex);
        auto it = g_lines.find(lineId);
        if (it == g_lines.end())
            return LINEERR_INVALLINEHANDLE;
        line = it->second;
        g_calls.erase(line->call);
        g_lines.erase(it);
    }
    CloseLine(line);
    return 0;
}

// Gives a duplicate of the port descriptor for a connected call only; the caller closes it with
// lineCloseCommHandle, and lineClose leaves it open.
LONG lineGetID(HCALL call, const std::string& deviceClass, std::intptr_t& handle) {
    if (deviceClass != "comm/datamodem")
        return LINEERR_OPERATIONUNAVAIL;
    std::lock_guard lock(g_mutex);
    auto it = g_calls.find(call);
    if (it == g_calls.end() || !g_lines.count(it->second))
        return LINEERR_INVALCALLHANDLE;
    const auto& line = g_lines[it->second];
    if (line->state != LINECALLSTATE_CONNECTED)
        return LINEERR_INVALCALLSTATE;
    int fd = fcntl(line->fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return LINEERR_RESOURCEUNAVAIL;
    handle = fd;
    return 0;
}

void lineCloseCommHandle(std::intptr_t handle) {
    if (handle > 0)
        close(static_cast<int>(handle));
}

HLINE lineGetCallLine(HCALL call) {
    std::lock_guard lock(g_mutex);
    auto it = g_calls.find(call);
    return it == g_calls.end() ? 0 : it->second;
}

// Waits through clock up to timeoutMs for a message or for stop to answer true, takes the whole
// queue and runs the callback for each message outside every lock, so a callback may call other
// line functions. Returns how many were taken, 0 for an unknown app.
int lineProcessMessages(HLINEAPP appId, const IWaitClock& clock, std::int64_t timeoutMs,
                        const std::function<bool()>& stop) {
    std::shared_ptr<App> app;
    {
        std::lock_guard lock(g_mutex);
        auto it = g_apps.find(appId);
        if (it == g_apps.end())
            return 0;
        app = it->second;
    }
    std::deque<Message> messages;
    {
        std::unique_lock lock(app->mutex);
        clock.WaitFor(lock, app->arrived, timeoutMs, [&] { return !app->queue.empty() || (stop && stop()); });
        // Swapping empties the queue in one step; messages posted during the callbacks wait for
        // the next call.
        messages.swap(app->queue);
    }
    for (const Message& m : messages) {
        if (app->callback)
            app->callback(m.device, m.message, m.instance, m.param1, m.param2, m.param3);
    }
    return static_cast<int>(messages.size());
}

} // namespace platform
