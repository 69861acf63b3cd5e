/*
 * Implements the head service client: each operation formats one or two requests through execute
 * on the main channel or on the device channel. The channel flag picks which one carries moves and
 * commands. register_client must run first: it opens the main channel, registers a cleaned name
 * with the process and thread ids, and starts the notification thread. That thread, like
 * use_device, changes the device in use through MapDeviceChannel. Enumeration keeps its index
 * between calls. Every request that may move the head, and every change of device, bumps
 * commands_sent.
 */
#include "head/TiltraxSvcSvrClient.h"

#include "common/Clock.h"
#include "common/Helpers.h"
#include "head/HeadWindowLink.h"
#include "head/TiltraxClientThread.h"
#include "platform/Threads.h"

#include <algorithm>
#include <new>

CTiltrax* CreateHeadServiceClient() {
    // The nothrow form gives null rather than throwing when allocation fails.
    return new (std::nothrow) CTiltraxSvcSvrClient;
}

CTiltraxSvcSvrClient::CTiltraxSvcSvrClient() = default;

CTiltraxSvcSvrClient::~CTiltraxSvcSvrClient() {
    // The thread is ended before the channels close, because its messages call MapDeviceChannel,
    // which opens and closes the device channel.
    StopClientThread();
    CloseHeadChannel(m_deviceChannel);
    CloseHeadChannel(m_mainChannel);
}

void CTiltraxSvcSvrClient::release() {
    // The pointer must not be used after this call.
    delete this;
}

void CTiltraxSvcSvrClient::StopClientThread() {
    // The thread reads this client and its own pipe until its end: its destructor stops it and waits
    // for that end, however long the message in hand takes.
    m_pipeThread.reset();
}

std::string CTiltraxSvcSvrClient::RegistrationText() const {
    // Example: name "Cam", process 1200, thread 34 gives "Cam,1200,34"; the text depends on the
    // calling thread.
    return m_clientName + "," + std::to_string(static_cast<unsigned>(platform::CurrentProcessId())) + "," +
           std::to_string(static_cast<unsigned>(platform::CurrentThreadId()));
}

bool CTiltraxSvcSvrClient::execute(HeadChannel& channel, const std::string& command, std::string param,
                                   std::string& reply, int* error, DWORD waitMs) {
    // Counted before it goes, so a position read at the same time is not taken as still.
    if (command != "get_device_description" && command != "get_device_count" && command != "get_device_id")
        ++m_commandsSent;
    if (!m_channelFlag.load())
        param += "device_handle=" + std::to_string(m_deviceInUse.load());
    if (HeadChannelTransact(channel, FormatHeadServiceRequest(command, param), reply, error, waitMs))
        return true;
    // Callers then parse kHeadNoCommunicationReply instead of whatever the transaction left in
    // reply.
    reply = kHeadNoCommunicationReply;
    return false;
}

bool CTiltraxSvcSvrClient::MapDeviceChannel(int handle, bool arrival) {
    Internal::HeadTrace("SET DEVICE USED: " + std::to_string(handle) +
                        ", arrival: " + std::to_string(arrival ? 1 : 0) + "\n");
    // The device is stored and counted before the channel changes, so a watcher of commands_sent
    // sees the switch.
    m_deviceInUse = handle;
    ++m_commandsSent;
    // Opening closes first under the same lock, so a request of another thread never finds the
    // channel closed in between.
    if (handle >= 0 && arrival)
        return OpenHeadChannel(m_deviceChannel, HeadDeviceChannelBase(handle), false);
    // A negative handle or a removal only closes the channel, and this still returns true.
    CloseHeadChannel(m_deviceChannel);
    return true;
}

bool CTiltraxSvcSvrClient::register_client(const std::string& name, bool reserved) {
    // Every wait below takes its share of one bound.
    const IClock& clock = TheClock();
    // Example: if the service wait uses 3000 ms, left() is 2000 and each channel wait is the
    // smaller of 2000 and kHeadChannelWaitMs.
    const std::int64_t deadline = clock.MonotonicMs() + kHeadRegistrationBoundMs;
    auto left = [&] { return std::max<std::int64_t>(deadline - clock.MonotonicMs(), 0); };
    auto channelWait = [&] { return static_cast<DWORD>(std::min<std::int64_t>(left(), kHeadChannelWaitMs)); };

    if (!WaitForHeadService(kHeadRegistrationBoundMs))
        return false;
    if (!OpenHeadChannel(m_mainChannel, kHeadMainChannelBase, false))
        return false;
    // A thread from an earlier registration is ended before a new one is made for the new pipe
    // name.
    StopClientThread();

    m_reserved = reserved;
    m_clientName.clear();
    // An empty name falls back to a fixed default. '&' and ',' are dropped because they separate
    // fields in the requests; "A&B,C" becomes "ABC".
    for (char c : name.empty() ? std::string("Corvanta Inc.") : name)
        if (c != '&' && c != ',')
            m_clientName += c;
    const std::string registration = RegistrationText();
    // The pipe name carries the registration text, so it differs for each process and thread that
    // registers.
    const std::string pipeName = std::string(kHeadPipeBase) + "_" + registration;

    std::string reply;
    // A spent bound fails here without sending anything.
    if (left() == 0 ||
        !execute(m_mainChannel, "register_client", registration, reply, nullptr, channelWait()))
        return false;
    // Without "result" the service took nothing, and no notification would ever come.
    if (!HeadReplyIsOk(reply))
        return false;

    // The thread is created only after the service has accepted the registration.
    m_pipeThread = std::make_unique<CTiltraxClientThread>(pipeName, this);
    try {
        m_pipeThread->Start();
    } catch (const ThreadATL::CThreadException&) {
    }
    // The thread's state is looked at every 100 ms.
    const int looks = static_cast<int>(std::max<std::int64_t>((left() + 99) / 100, 1));
    if (!m_pipeThread->WaitForState(ThreadATL::CThread::STATE_RUNNING, looks)) {
        Internal::HeadTrace("ERROR: Unable to start client thread\n");
        return false;
    }
    // Asks the service to announce its devices to the new pipe, and fails if the bound has run
    // out.
    return left() > 0 && execute(m_mainChannel, "register_client_send_device_description", registration,
                                 reply, nullptr, channelWait());
}

bool CTiltraxSvcSvrClient::SendDeviceDescriptionRequest(const char* caller) {
    std::string reply;
    int error = 0;
    // This uses the default kHeadChannelWaitMs for each wait, not a share of a bound.
    if (execute(m_mainChannel, "register_client_send_device_description", RegistrationText(), reply, &error))
        return true;
    Internal::HeadTrace(FormatHeadServiceError(caller, error) + "\n");
    return false;
}

bool CTiltraxSvcSvrClient::use_device(int handle, bool registerWithService) {
    if (handle == kHeadKeepDevice)
        return true;
    if (handle == kHeadChooseDevice) {
        RunHeadChooser(this);
        return true;
    }
    if (!registerWithService)
        return MapDeviceChannel(handle, true);

    // The old head must not go on moving: its channel closes now, the new one opens when the
    // service announces the device.
    MapDeviceChannel(handle, false);
    std::string reply;
    int error = 0;
    if (!execute(m_mainChannel, "register_client",
                 RegistrationText() + "&device_handle=" + std::to_string(handle), reply, &error)) {
        Internal::HeadTrace(
            FormatHeadServiceError("CTiltraxSvcSvrClient::use_device:register_client", error) + "\n");
        return false;
    }
    if (!HeadReplyIsOk(reply))
        return false;
    return SendDeviceDescriptionRequest(
        "CTiltraxSvcSvrClient::use_device:register_client_send_device_description");
}

int CTiltraxSvcSvrClient::get_device_count() {
    std::string reply, count;
    if (!execute(m_mainChannel, "get_device_count", "", reply) || !HeadReplyIsOk(reply) ||
        !GetHeadReplyValue(reply, "device_count", count))
        return -1;
    m_deviceCount = AtoiSigned(count);
    return m_deviceCount;
}

bool CTiltraxSvcSvrClient::start_enumeration() {
    if (get_device_count() == -1)
        return false;
    // The index is reset only when the count can be read.
    m_enumerationIndex = 0;
    return true;
}

bool CTiltraxSvcSvrClient::reset_enumeration() {
    m_enumerationIndex = 0;
    return true;
}

int CTiltraxSvcSvrClient::next_device(std::string* version) {
    if (version)
        version->clear();
    std::string reply, result, id;
    if (!execute(m_mainChannel, "get_device_id", std::to_string(m_enumerationIndex), reply))
        return -1;
    // A result other than ok, or ok without device_id, ends the enumeration with -1.
    if (GetHeadReplyValue(reply, "result", result) &&
        (result != "ok" || !GetHeadReplyValue(reply, "device_id", id)))
        return -1;
    std::string deviceVersion, name, handle;
    if (!execute(m_mainChannel, "get_device_description", id, reply) || !HeadReplyIsOk(reply) ||
        !GetHeadReplyValue(reply, "version", deviceVersion) ||
        !GetHeadReplyValue(reply, "extended_name", name) || !GetHeadReplyValue(reply, "handle", handle))
        return -1;
    if (version)
        *version = deviceVersion;
    // The index advances only on success, so a failed call is retried at the same index.
    ++m_enumerationIndex;
    return AtoiSigned(handle);
}

bool CTiltraxSvcSvrClient::get_description(int id, std::string& description) {
    description.clear();
    std::string reply, result;
    if (!execute(m_mainChannel, "get_device_description", std::to_string(id), reply))
        return false;
    if (!GetHeadReplyValue(reply, "result", result)) {
        Internal::HeadTrace("ParseValue failed!");
        return false;
    }
    if (result != "ok")
        return false;
    // The description is the whole reply cut to 1023 characters; an empty one gives false.
    description = reply.substr(0, 1023);
    return !description.empty();
}

bool CTiltraxSvcSvrClient::get_current_description(std::string& description) {
    return get_description(m_deviceInUse.load(), description);
}

bool CTiltraxSvcSvrClient::get_position(float& pan, float& tilt) {
    std::string reply, x, y;
    // The position is always read on the device channel, whatever the channel flag says.
    if (!execute(m_deviceChannel, "get_device_description", "", reply) || !HeadReplyIsOk(reply) ||
        !GetHeadReplyValue(reply, "x", x) || !GetHeadReplyValue(reply, "y", y))
        return false;
    pan = ParseHeadFloat(x);
    tilt = ParseHeadFloat(y);
    return true;
}

bool CTiltraxSvcSvrClient::move_to(float pan, float tilt) {
    std::string reply;
    return execute(CommandChannel(), "move_to", FormatHeadFloat(pan) + "," + FormatHeadFloat(tilt), reply) &&
           HeadReplyIsOk(reply);
}

bool CTiltraxSvcSvrClient::move_by(float pan, float tilt) {
    std::string reply;
    return execute(CommandChannel(), "move_by", FormatHeadFloat(pan) + "," + FormatHeadFloat(tilt), reply) &&
           HeadReplyIsOk(reply);
}

int CTiltraxSvcSvrClient::send_command(const std::string& text) {
    // Only the first '=' splits: "speed=5" gives command "speed" and parameter "5"; "home" gives
    // "home" and an empty parameter.
    auto equals = text.find('=');
    std::string command = text.substr(0, equals);
    std::string param = equals == std::string::npos ? std::string() : text.substr(equals + 1);
    std::string reply;
    return execute(CommandChannel(), command, param, reply) && HeadReplyIsOk(reply) ? 1 : 0;
}

bool CTiltraxSvcSvrClient::register_window(std::int32_t window, UINT message, int index) {
    // An out-of-range index fails without touching any slot.
    if (index < 0 || index >= kHeadNotificationSlots)
        return false;
    {
        std::lock_guard guard(m_slotLock);
        // A window of 0 resets the slot to {0, 0}, which the notification thread skips.
        m_slots[index] = window ? NotificationSlot{window, message} : NotificationSlot{};
    }
    // The service announces its devices again, so the new window learns the current state.
    return SendDeviceDescriptionRequest(
        "CTiltraxSvcSvrClient::use_device:register_client_send_device_description");
}

std::array<CTiltraxSvcSvrClient::NotificationSlot, kHeadNotificationSlots>
CTiltraxSvcSvrClient::NotificationSlots() const {
    // The copy is returned under the lock, so callers iterate over it without holding it.
    std::lock_guard guard(m_slotLock);
    return m_slots;
}
