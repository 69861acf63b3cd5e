#pragma once
// The client of the head service: every head operation is one or two requests over the main
// channel or the device channel (head/HeadChannel.h); the notification thread
// (head/TiltraxClientThread.h) is the way back.
//
// The client is used from the user interface thread, from worker threads and from its notification
// thread. Requests on one channel are serialised by the channel's Free mutex; the device in use,
// the channel flag and the notification slots are safe to read from any thread.

#include "head/HeadChannel.h"
#include "head/Tiltrax.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class CTiltraxClientThread;

inline constexpr const char* kHeadPipeBase =
    "\\\\.\\pipe\\TiltraxServicePipe{7D092729-8CA4-44bd-BE27-8CEDF1278522}";

// The longest register_client takes in all, on the installed clock: the wait for the service, both
// requests and the start of the notification thread share it. It runs on the GUI thread at start-up.
inline constexpr std::int64_t kHeadRegistrationBoundMs = 5000;

class CTiltraxSvcSvrClient : public CTiltrax {
public:
    struct NotificationSlot {
        std::int32_t window = 0;
        UINT message = 0;
    };

    CTiltraxSvcSvrClient();
    // Ends the notification thread (also when registering again) and waits for its end, as it reads
    // this client until then. The stop ends its waits on the pipe at once; a message in hand is
    // finished first: its channel switch waits for the transactions in progress (each at most
    // 2 x kHeadChannelWaitMs) and its reply at most CPipeCommunicator::kWriteTimeoutMs. A pipe that
    // could not be made shows its error box from the thread, which waits up to kWorkerBoxPickupMs for
    // the GUI thread to take it up (and, once shown, for the answer).
    ~CTiltraxSvcSvrClient() override;
    CTiltraxSvcSvrClient(const CTiltraxSvcSvrClient&) = delete;
    CTiltraxSvcSvrClient& operator=(const CTiltraxSvcSvrClient&) = delete;

    bool register_client(const std::string& name, bool reserved) override;
    bool start_enumeration() override;
    bool reset_enumeration() override;
    int next_device(std::string* version) override;
    bool use_device(int handle, bool registerWithService) override;
    bool move_to(float pan, float tilt) override;
    bool move_by(float pan, float tilt) override;
    int send_command(const std::string& text) override;
    bool get_position(float& pan, float& tilt) override;
    bool get_current_description(std::string& description) override;
    void reserved_1(void*) override {}
    void reserved_2(void*) override {}
    bool reserved_3() override { return true; }
    void release() override;
    int get_device_handle() override { return m_deviceInUse.load(); }
    bool get_description(int id, std::string& description) override;
    int get_device_count() override;
    bool register_window(std::int32_t window, UINT message, int index) override;
    void set_channel(bool deviceChannel) override { m_channelFlag = deviceChannel; }
    long long commands_sent() override { return m_commandsSent.load(); }

    // Formats the request (with "device_handle=" and the device in use appended to the parameter
    // when the channel flag is false) and runs it on the channel (each wait at most waitMs). On
    // failure the reply is the made-up "no communication" text and *error the errno of what failed.
    bool execute(HeadChannel& channel, const std::string& command, std::string param, std::string& reply,
                 int* error = nullptr, DWORD waitMs = kHeadChannelWaitMs);
    // Makes the handle the device in use and closes the device channel; opens it again for a handle
    // of 0 or more when the device arrived.
    bool MapDeviceChannel(int handle, bool arrival);

    // A copy of the notification slots.
    std::array<NotificationSlot, kHeadNotificationSlots> NotificationSlots() const;
    // The name as registered (cleaned), and "name,pid,tid" with the calling thread's id.
    const std::string& ClientName() const { return m_clientName; }
    std::string RegistrationText() const;

private:
    void StopClientThread();
    HeadChannel& CommandChannel() { return m_channelFlag.load() ? m_deviceChannel : m_mainChannel; }
    bool SendDeviceDescriptionRequest(const char* caller);

    int m_deviceCount = -1;
    int m_enumerationIndex = -1;
    std::atomic<int> m_deviceInUse{-1};
    std::atomic<bool> m_channelFlag{true};
    // Requests that may move the head, and changes of the device in use (commands_sent).
    std::atomic<long long> m_commandsSent{0};
    std::string m_clientName;
    bool m_reserved = false;
    std::unique_ptr<CTiltraxClientThread> m_pipeThread;
    mutable std::mutex m_slotLock;
    std::array<NotificationSlot, kHeadNotificationSlots> m_slots{};
    HeadChannel m_mainChannel;
    HeadChannel m_deviceChannel;
};
