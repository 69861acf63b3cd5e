/*
 * Runs the simulated head service. Start creates the control pipe, the log, one CSimulatedHead per
 * handle with its pose mapping, the main channel and one channel per head, then the notifier,
 * animator and control threads, and registers last. Each channel thread calls OnRequest, which
 * logs the request, applies injected faults and dispatches through Reply, all under m_lock. That
 * lock guards heads, clients and control flags. Client notifications go out through CNotifier,
 * while control commands change faults, unplug or replug heads, wait for idle or request a stop.
 */
#include "outside/headservice/TiltraxService.h"

#include "outside/headservice/ServiceText.h"
#include "platform/DataRoot.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <set>
#include <sstream>

namespace headservice {

namespace {

// "idle" waits up to 10 s for requests in flight, then up to 10 s more for the notification queue.
constexpr unsigned kIdleWaitMs = 10000;
// While any head moves, poses are republished about every 10 ms.
constexpr unsigned kAnimateMs = 10;
constexpr unsigned kControlReadMs = 2000;

const std::string kOk = "result=ok";

std::string Refusal(const char* reason) {
    return std::string("result=error&reason=") + reason;
}

// Example: "1,,2" gives "1", "" and "2"; a trailing comma adds no empty item, and an empty text
// gives none.
std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> items;
    std::stringstream stream(text);
    for (std::string item; std::getline(stream, item, ',');)
        items.push_back(item);
    return items;
}

// The split is at the first comma, so "1,2,3" fails because "2,3" is not one number.
bool ParsePair(const std::string& text, double& first, double& second) {
    auto comma = text.find(',');
    return comma != std::string::npos && ParseDecimal(std::string_view(text).substr(0, comma), first) &&
           ParseDecimal(std::string_view(text).substr(comma + 1), second);
}

// "name,pid,tid" with decimal ids.
bool IsRegistrationText(const std::string& text) {
    // Example: "app,1234,5678" passes. The ids are found from the end, so the name may be empty or
    // contain commas; pid must be positive and tid an unsigned number.
    auto last = text.rfind(',');
    if (last == std::string::npos || last == 0)
        return false;
    auto middle = text.rfind(',', last - 1);
    int pid = 0;
    unsigned tid = 0;
    auto tidText = std::string_view(text).substr(last + 1);
    return middle != std::string::npos &&
           ParseInteger(std::string_view(text).substr(middle + 1, last - middle - 1), pid) && pid > 0 &&
           !tidText.empty() &&
           std::from_chars(tidText.data(), tidText.data() + tidText.size(), tid).ptr ==
               tidText.data() + tidText.size();
}

} // namespace

bool ParseServiceOptions(const std::vector<std::string>& args, ServiceOptions& options, std::string& error) {
    int heads = -1;
    bool handlesGiven = false;
    // Every argument takes a value, so a last argument without one is an error, and a repeated
    // argument replaces the earlier value.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (i + 1 >= args.size()) {
            error = "missing value after " + arg;
            return false;
        }
        const std::string& value = args[++i];
        double a = 0, b = 0;
        if (arg == "--heads") {
            if (!ParseInteger(value, heads) || heads < 0 || heads > 64) {
                error = "--heads takes 0 to 64";
                return false;
            }
        } else if (arg == "--handles") {
            options.handles.clear();
            for (const auto& item : SplitList(value)) {
                int handle = 0;
                if (!ParseInteger(item, handle) || handle < 0) {
                    error = "--handles takes handles of 0 or more";
                    return false;
                }
                options.handles.push_back(handle);
            }
            handlesGiven = true;
        } else if (arg == "--unnamed") {
            options.unnamed.clear();
            for (const auto& item : SplitList(value)) {
                int handle = 0;
                if (!ParseInteger(item, handle) || handle < 0) {
                    error = "--unnamed takes handles of 0 or more";
                    return false;
                }
                options.unnamed.push_back(handle);
            }
        } else if (arg == "--versions") {
            options.versions = SplitList(value);
            for (const auto& version : options.versions)
                if (version.empty() || version.find_first_of("&=") != std::string::npos) {
                    error = "--versions takes texts without '&' and '='";
                    return false;
                }
        } else if (arg == "--speed") {
            if (!ParseDecimal(value, a) || a < 0) {
                error = "--speed takes degrees per second (0: instant)";
                return false;
            }
            options.degreesPerSecond = a;
        } else if (arg == "--pan-limits" || arg == "--tilt-limits") {
            if (!ParsePair(value, a, b) || a > b) {
                error = arg + " takes MIN,MAX";
                return false;
            }
            (arg == "--pan-limits" ? options.limits.panMin : options.limits.tiltMin) = a;
            (arg == "--pan-limits" ? options.limits.panMax : options.limits.tiltMax) = b;
        } else if (arg == "--log") {
            options.logPath = value;
        } else {
            error = "unknown argument " + arg;
            return false;
        }
    }
    // --heads N alone gives handles 0 to N-1. Together with --handles, the counts must agree:
    // --heads 2 --handles 5,7 passes, while --heads 3 --handles 5,7 fails.
    if (heads >= 0 && !handlesGiven) {
        options.handles.clear();
        for (int h = 0; h < heads; ++h)
            options.handles.push_back(h);
    }
    if (heads >= 0 && static_cast<std::size_t>(heads) != options.handles.size()) {
        error = "--heads and --handles disagree";
        return false;
    }
    if (std::set<int>(options.handles.begin(), options.handles.end()).size() != options.handles.size()) {
        error = "--handles must differ";
        return false;
    }
    // Start indexes versions assuming at least one exists.
    if (options.versions.empty())
        options.versions.push_back("1.17");
    return true;
}

CTiltraxService::CTiltraxService(ServiceOptions options) : m_options(std::move(options)) {}

CTiltraxService::~CTiltraxService() {
    Shutdown();
}

bool CTiltraxService::Start(std::string& error) {
    // A second service of the same data root would fight over the channels.
    if (LONG rc = m_control.Create(kControlPipe)) {
        error = rc == ERROR_PIPE_BUSY ? "another head service runs" : "cannot make the control pipe";
        return false;
    }
    std::string logPath =
        m_options.logPath.empty() ? platform::DataRoot() + "/tiltrax-service.log" : m_options.logPath;
    if (!m_log.Open(logPath)) {
        error = "cannot open the log " + logPath;
        return false;
    }
    auto now = CSimulatedHead::Clock::now();
    for (std::size_t i = 0; i < m_options.handles.size(); ++i) {
        int handle = m_options.handles[i];
        // Example: three heads with versions 1.0,2.0 get 1.0, 2.0 and 2.0.
        const auto& version = m_options.versions[std::min(i, m_options.versions.size() - 1)];
        Head& head = m_heads[handle];
        head.sim =
            std::make_unique<CSimulatedHead>(handle, version, m_options.limits, m_options.degreesPerSecond);
        if (!head.sim->OpenPose()) {
            error = "cannot publish the pose of head " + std::to_string(handle);
            return false;
        }
        // The home pose is published before any channel exists.
        head.sim->Publish(now);
    }
    // Every channel exists before the service says it runs, and a device's before it is announced.
    if (!m_main.Open(
            kMainChannelBase, [this](const std::string& request) { return OnRequest(-1, request); },
            [this] { RequestFinished(); })) {
        error = "cannot create the main channel";
        return false;
    }
    for (auto& [handle, head] : m_heads) {
        if (!OpenDeviceChannel(head)) {
            error = "cannot create the channel of head " + std::to_string(handle);
            return false;
        }
        // plugged is set only after the head's channel is open.
        head.plugged = true;
    }
    m_notifier = std::make_unique<CNotifier>(
        [this](const std::string& pipe) {
            std::lock_guard guard(m_lock);
            std::erase_if(m_clients, [&](const auto& entry) { return entry.second.pipe == pipe; });
        },
        [](const std::string& pipe, const std::string& echo) {
            // Echoes are only checked for a refusal, which is reported on stderr.
            if (echo.find("result=error") != std::string::npos)
                std::fprintf(stderr, "tiltrax-service: %s refused: %s\n", pipe.c_str(), echo.c_str());
        });
    m_animator = std::thread([this] { Animate(); });
    m_controlThread = std::thread([this] { ServeControl(); });
    // Registration comes after all threads run, and on failure they are left for Shutdown to stop.
    if (m_registration.Register(kServiceName, SERVICE_RUNNING) != ERROR_SUCCESS) {
        error = "cannot register the service";
        return false;
    }
    return true;
}

bool CTiltraxService::WaitForStop(unsigned timeoutMs) {
    // Returns true once RequestStop has run; the caller polls this in short slices.
    std::unique_lock guard(m_lock);
    return m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                              [this] { return m_stopRequested; });
}

void CTiltraxService::RequestStop() {
    {
        std::lock_guard guard(m_lock);
        m_stopRequested = true;
    }
    m_changed.notify_all();
}

void CTiltraxService::Shutdown() {
    // The control thread ends first, so no unplug or replug runs during teardown; m_controlStop,
    // whose Fd both of its waits watch, is set before the join. Notifications stop next, Close
    // joins each channel thread, and the animator goes last, woken by m_shuttingDown.
    m_registration.Unregister();
    m_controlStop.Set();
    if (m_controlThread.joinable())
        m_controlThread.join();
    m_control.Close();
    if (m_notifier)
        m_notifier->Stop();
    m_main.Close();
    for (auto& [handle, head] : m_heads)
        if (head.channel)
            head.channel->Close();
    {
        std::lock_guard guard(m_lock);
        m_shuttingDown = true;
    }
    m_changed.notify_all();
    if (m_animator.joinable())
        m_animator.join();
}

bool CTiltraxService::OpenDeviceChannel(Head& head) {
    int handle = head.sim->Handle();
    // Example: head 3 serves the channel named kMainChannelBase + "_3". head.channel is set only
    // when Open succeeds.
    auto channel = std::make_unique<CServiceChannel>();
    if (!channel->Open(
            std::string(kMainChannelBase) + "_" + std::to_string(handle),
            [this, handle](const std::string& request) { return OnRequest(handle, request); },
            [this] { RequestFinished(); }))
        return false;
    head.channel = std::move(channel);
    return true;
}

Answer CTiltraxService::OnRequest(int channelHandle, const std::string& request) {
    Request parsed;
    // Parsing happens outside the lock, and a malformed request is still logged, with an empty
    // command and parameter.
    bool wellFormed = ParseRequest(request, parsed);
    std::lock_guard guard(m_lock);
    Log(channelHandle, parsed.command, parsed.param, request);
    // Each request counts as in flight until its channel calls RequestFinished, whether it was
    // answered or not.
    ++m_inFlight;
    Answer answer;
    // Delay and silence are read at request time, so a later "delay" does not change an answer
    // already in hand.
    answer.delayMs = m_delayMs;
    answer.send = !m_silent;
    // Silence beats the error flag, which beats a malformed request and a wrong prefix. A silenced
    // request runs no command at all.
    if (!answer.send)
        return answer;
    if (m_error)
        answer.text = Refusal("injected");
    else if (!wellFormed)
        answer.text = Refusal("bad_request");
    else if (parsed.prefix != kProtocolTag)
        answer.text = Refusal("invalid_prefix");
    else
        answer.text = Reply(channelHandle, parsed.command, parsed.param);
    return answer;
}

void CTiltraxService::RequestFinished() {
    {
        std::lock_guard guard(m_lock);
        --m_inFlight;
    }
    m_changed.notify_all();
}

void CTiltraxService::Log(int channelHandle, const std::string& command, const std::string& param,
                          const std::string& request) {
    // Example: 1234567 ms since the epoch is written as "1234.567".
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
    char time[32];
    std::snprintf(time, sizeof time, "%lld.%03lld", static_cast<long long>(ms / 1000),
                  static_cast<long long>(ms % 1000));
    // Gives "main" for the main channel and "_3" for head 3's channel.
    std::string channel = channelHandle < 0 ? "main" : "_";
    if (channelHandle >= 0)
        channel += std::to_string(channelHandle);
    m_log.Append(std::string(time) + "\t" + channel + "\t" + EscapeField(command) + "\t" +
                 EscapeField(param) + "\t" + EscapeField(request) + "\n");
}

std::string CTiltraxService::Reply(int channelHandle, const std::string& command, std::string param) {
    // A client whose channel flag is off glues its device handle to every parameter.
    int glued = -1;
    // The glued handle is stripped for every command. On a device channel the channel decides the
    // head, and the glued value is ignored.
    bool hasGlued = SplitGluedDeviceHandle(param, glued);
    if (channelHandle >= 0) {
        Head* head = FindPlugged(channelHandle);
        if (!head)
            return Refusal("no_device");
        // On a device channel, get_device_description with a parameter falls through to the lookup
        // at the end and describes the head that parameter names.
        if (command == "get_device_description" && param.empty())
            return Description(*head);
        if (command != "get_device_description")
            return DeviceCommand(*head, command, param);
    } else if (command == "register_client") {
        return RegisterClient(param);
    } else if (command == "register_client_send_device_description") {
        return AnnounceDevices(param);
    } else if (command == "get_device_count") {
        int count = static_cast<int>(std::count_if(m_heads.begin(), m_heads.end(),
                                                   [](const auto& entry) { return entry.second.plugged; }));
        return kOk + "&device_count=" + std::to_string(count);
    } else if (command == "get_device_id") {
        int index = 0;
        if (!ParseInteger(param, index))
            return Refusal("bad_param");
        // The index counts only plugged heads, in the table's iteration order. With plugged heads
        // 2 and 5 visited in that order, index 1 gives 5; a negative index finds none.
        for (const auto& [handle, head] : m_heads)
            if (head.plugged && index-- == 0)
                return kOk + "&device_id=" + std::to_string(handle);
        return Refusal("no_device");
    } else if (command != "get_device_description") {
        // On the main channel a device command needs a glued handle to say which head it is for.
        Head* head = hasGlued ? FindPlugged(glued) : nullptr;
        return head ? DeviceCommand(*head, command, param) : Refusal("no_device");
    }
    // get_device_description: ids are handles.
    int id = glued;
    // An explicit parameter overrides a glued handle.
    if (!param.empty() && !ParseInteger(param, id))
        return Refusal("bad_param");
    if (param.empty() && !hasGlued)
        return Refusal("no_device");
    Head* head = FindPlugged(id);
    return head ? Description(*head) : Refusal("unknown_device");
}

bool CTiltraxService::Unnamed(int handle) const {
    return std::find(m_options.unnamed.begin(), m_options.unnamed.end(), handle) != m_options.unnamed.end();
}

CTiltraxService::Head* CTiltraxService::FindPlugged(int handle) {
    auto it = m_heads.find(handle);
    return it != m_heads.end() && it->second.plugged ? &it->second : nullptr;
}

// The version holds no '&' or '=' (ParseServiceOptions rejects them), so it cannot break the
// name=value pairs. Zoom is rounded, so 149.6 gives z=150.
std::string CTiltraxService::Description(const Head& head) const {
    auto pose = head.sim->PoseAt(CSimulatedHead::Clock::now());
    // The client finds keys by their first occurrence: "x", "y" and "handle" come before any longer
    // key that ends in the same letters.
    return kOk + "&x=" + FormatDecimal(pose.pan) + "&y=" + FormatDecimal(pose.tilt) +
           "&z=" + std::to_string(static_cast<int>(pose.zoom + 0.5)) +
           "&handle=" + std::to_string(head.sim->Handle()) + "&version=" + head.sim->Version() +
           (Unnamed(head.sim->Handle()) ? std::string() : "&extended_name=" + head.sim->ExtendedName()) +
           "&zoom_step_size=" + std::to_string(head.sim->ZoomStepSize()) +
           "&zoom_speed=" + std::to_string(head.sim->ZoomSpeed());
}

// Runs under m_lock from Reply. Each pose or zoom change sets m_posesChanged and wakes the
// animator to republish.
std::string CTiltraxService::DeviceCommand(Head& head, const std::string& command, const std::string& param) {
    CSimulatedHead& sim = *head.sim;
    auto now = CSimulatedHead::Clock::now();
    double a = 0, b = 0;
    int value = 0;
    if (command == "move_to" || command == "move_by") {
        if (!ParsePair(param, a, b))
            return Refusal("bad_param");
        command == "move_to" ? sim.MoveTo(a, b, now) : sim.MoveBy(a, b, now);
        m_posesChanged = true;
        m_changed.notify_all();
        return kOk;
    }
    // These commands are accepted and have no effect.
    if (command == "led on" || command == "led off" || command == "buffering on" ||
        command == "buffering off" || command == "flush buffer")
        return kOk;
    // Only the three focus words are accepted, and none of them changes anything.
    if (command == "focus")
        return param == "far" || param == "near" || param == "stop" ? kOk : Refusal("bad_param");
    bool done = false;
    if (command == "zoom")
        done = sim.Zoom(param);
    else if (command == "optical_zoom")
        done = ParseInteger(param, value) && sim.SetOpticalZoom(value);
    else if (command == "zoom_step_size")
        done = ParseInteger(param, value) && sim.SetZoomStepSize(value);
    else if (command == "LANC_zoom_speed")
        done = ParseInteger(param, value) && sim.SetZoomSpeed(value);
    else
        return Refusal("unknown_command");
    if (done) {
        m_posesChanged = true;
        m_changed.notify_all();
    }
    return done ? kOk : Refusal("bad_param");
}

// Runs under m_lock. Returns the first plugged head no client has been given, else the first
// plugged head, else -1. With more clients than heads, heads are therefore shared.
int CTiltraxService::FreeHead() const {
    int first = -1;
    for (const auto& [handle, head] : m_heads) {
        if (!head.plugged)
            continue;
        if (first < 0)
            first = handle;
        bool taken = std::any_of(m_clients.begin(), m_clients.end(), [handle = handle](const auto& entry) {
            return entry.second.given == handle;
        });
        if (!taken)
            return handle;
    }
    return first;
}

std::string CTiltraxService::RegisterClient(const std::string& param) {
    std::string registration = param;
    int requested = -1;
    bool hasRequest = false;
    // The parameter is "name,pid,tid", optionally followed by "&device_handle=N"; 15 is the length
    // of that marker.
    auto at = param.find("&device_handle=");
    if (at != std::string::npos) {
        registration = param.substr(0, at);
        if (!ParseInteger(std::string_view(param).substr(at + 15), requested))
            return Refusal("bad_param");
        hasRequest = true;
    }
    if (!IsRegistrationText(registration))
        return Refusal("bad_client");
    // A negative request skips this check and is stored as given, which leaves the client with no
    // offered head.
    if (hasRequest && requested >= 0 && !FindPlugged(requested))
        return Refusal("unknown_device");
    // Registering the same text again keeps its earlier given head unless a new one is requested.
    bool known = m_clients.count(registration) != 0;
    Client& client = m_clients[registration];
    // Example: registration "app,12,34" gets the pipe kClientPipeBase + "_app,12,34".
    client.pipe = std::string(kClientPipeBase) + "_" + registration;
    if (hasRequest)
        client.given = requested;
    else if (!known)
        client.given = FreeHead();
    return kOk;
}

std::string CTiltraxService::AnnounceDevices(const std::string& registration) {
    auto it = m_clients.find(registration);
    if (it == m_clients.end())
        return Refusal("not_registered");
    // Sends one "initialized" per plugged head, with use_handle=1 only for the client's given
    // head. The notifier thread sends them later.
    for (const auto& [handle, head] : m_heads)
        if (head.plugged)
            Announce(it->second, head, "initialized", handle == it->second.given);
    return kOk;
}

void CTiltraxService::Announce(const Client& client, const Head& head, const char* status, bool offerUse) {
    // "handle" before "use_handle": the client reads the first occurrence of each key.
    std::string message =
        std::string("prefix=") + kProtocolTag + "&handle=" + std::to_string(head.sim->Handle()) +
        (offerUse ? "&use_handle=1" : "") + "&version=" + head.sim->Version() + "&status=" + status;
    // Send only queues the message, so this is fine to call under m_lock.
    m_notifier->Send(client.pipe, message);
}

std::string CTiltraxService::Unplug(int handle) {
    std::unique_ptr<CServiceChannel> channel;
    {
        std::lock_guard guard(m_lock);
        Head* head = FindPlugged(handle);
        if (!head)
            return "error: no plugged head " + std::to_string(handle);
        // From here on, requests naming this head get no_device.
        head->plugged = false;
        for (const auto& [registration, client] : m_clients)
            Announce(client, *head, "removed", false);
        channel = std::move(head->channel);
    }
    // Outside the lock: the channel's thread may be waiting for it.
    channel.reset();
    return "ok";
}

std::string CTiltraxService::Replug(int handle) {
    Head* head = nullptr;
    {
        std::lock_guard guard(m_lock);
        auto it = m_heads.find(handle);
        // Only a known head that is unplugged and has no channel can be replugged; Unplug leaves
        // the channel pointer empty.
        if (it == m_heads.end() || it->second.plugged || it->second.channel)
            return "error: no unplugged head " + std::to_string(handle);
        head = &it->second;
    }
    // Heads are never removed from the table, so the pointer stays good; only control commands
    // (one at a time) plug and unplug.
    if (!OpenDeviceChannel(*head))
        return "error: cannot create the channel of head " + std::to_string(handle);
    // Until this flag is set, requests on the new channel get no_device.
    std::lock_guard guard(m_lock);
    head->plugged = true;
    for (const auto& [registration, client] : m_clients) {
        // Each client gets the three statuses in this order. use_handle=1 goes on the last one,
        // and only to a client given this head.
        Announce(client, *head, "arrived", false);
        Announce(client, *head, "initializing", false);
        Announce(client, *head, "initialized", client.given == handle);
    }
    return "ok";
}

std::string CTiltraxService::Control(const std::string& command) {
    std::istringstream words(command);
    std::string verb, argument;
    // Only the first two words are read. Extra words are ignored, and a missing argument stays
    // empty.
    words >> verb >> argument;
    int value = 0;
    auto onOff = [&](bool& flag) {
        if (argument != "on" && argument != "off")
            return std::string("error: on or off");
        std::lock_guard guard(m_lock);
        flag = argument == "on";
        return std::string("ok");
    };
    if (verb == "delay") {
        // Example: "delay 500" makes each later answer wait 500 ms before it is written.
        if (!ParseInteger(argument, value) || value < 0)
            return "error: delay takes milliseconds";
        std::lock_guard guard(m_lock);
        m_delayMs = static_cast<unsigned>(value);
        return "ok";
    }
    if (verb == "silence")
        return onOff(m_silent);
    if (verb == "error")
        return onOff(m_error);
    if (verb == "unplug" || verb == "replug") {
        // A negative handle parses but matches no head.
        if (!ParseInteger(argument, value))
            return "error: " + verb + " takes a handle";
        return verb == "unplug" ? Unplug(value) : Replug(value);
    }
    if (verb == "idle") {
        std::unique_lock guard(m_lock);
        // The lock is released before waiting on the notifier, because its worker's Gone callback
        // takes m_lock.
        if (!m_changed.wait_for(guard, std::chrono::milliseconds(kIdleWaitMs),
                                [this] { return m_inFlight == 0; }))
            return "error: busy";
        guard.unlock();
        return m_notifier->WaitEmpty(kIdleWaitMs) ? "ok" : "error: busy";
    }
    if (verb == "stop") {
        RequestStop();
        return "ok";
    }
    return "error: unknown command " + verb;
}

void CTiltraxService::Animate() {
    // m_lock is held except while waiting, so publishing never overlaps a request that changes a
    // head.
    std::unique_lock guard(m_lock);
    while (!m_shuttingDown) {
        auto now = CSimulatedHead::Clock::now();
        bool moving = false;
        for (auto& [handle, head] : m_heads) {
            head.sim->Publish(now);
            moving = moving || head.sim->IsMoving(now);
        }
        // The flag is cleared after publishing. A change made during the wait sets it again and
        // ends the wait.
        m_posesChanged = false;
        if (moving)
            m_changed.wait_for(guard, std::chrono::milliseconds(kAnimateMs));
        else
            m_changed.wait(guard, [this] { return m_shuttingDown || m_posesChanged; });
    }
}

void CTiltraxService::ServeControl() {
    // Serves one control client at a time on this thread, so control commands never overlap. A
    // peer of another user, or one whose command is not read within 2 s, is disconnected without
    // an answer.
    while (m_control.WaitForClient(INFINITE, m_controlStop.Fd()) == ERROR_SUCCESS) {
        std::string command;
        if (m_control.PeerIsSameUser() &&
            m_control.Read(command, kControlReadMs, m_controlStop.Fd()) == ERROR_SUCCESS)
            m_control.Write(Control(command));
        m_control.Disconnect();
    }
}

} // namespace headservice
