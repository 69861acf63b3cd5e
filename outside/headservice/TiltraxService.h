#pragma once
// tiltrax-service: the stand-in for the outside head service. It registers as "Corvanta Tiltrax
// Service" in the service table, serves the main channel and one channel per head, answers every
// command the head client sends, announces the heads to each registered client over that client's
// notification pipe, simulates the heads (moves at a slew speed, limits, zoom), publishes their
// poses, logs every request and takes faults at run time over its control pipe.

#include "outside/headservice/Notifier.h"
#include "outside/headservice/ServiceChannel.h"
#include "outside/headservice/SimulatedHead.h"
#include "platform/AppendFile.h"
#include "platform/MessagePipe.h"
#include "platform/PollEvent.h"
#include "platform/ServiceTable.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace headservice {

struct ServiceOptions {
    std::vector<int> handles{0};
    // A Tiltrax head without a head zoom ("1.7" would be a LANC one).
    std::vector<std::string> versions{"1.17"};
    // Heads whose description lacks "extended_name", as a head that has not told its name.
    std::vector<int> unnamed;
    HeadLimits limits;
    double degreesPerSecond = 90.0;
    std::string logPath; // empty: <data root>/tiltrax-service.log
};

// Parses the command line (without the program name); false with a message on a bad argument.
bool ParseServiceOptions(const std::vector<std::string>& args, ServiceOptions& options, std::string& error);

class CTiltraxService {
public:
    explicit CTiltraxService(ServiceOptions options);
    ~CTiltraxService();
    CTiltraxService(const CTiltraxService&) = delete;
    CTiltraxService& operator=(const CTiltraxService&) = delete;

    // Creates every channel and the control pipe, then registers as running. False with a message.
    bool Start(std::string& error);
    // Waits up to timeoutMs for a control "stop" or RequestStop; whether one came.
    bool WaitForStop(unsigned timeoutMs);
    void RequestStop();
    // Withdraws the registration and closes everything.
    void Shutdown();

    // One control command ("delay 1500", "unplug 3" ...); the answer starts with "ok" or "error".
    std::string Control(const std::string& command);

private:
    struct Head {
        std::unique_ptr<CSimulatedHead> sim;
        std::unique_ptr<CServiceChannel> channel;
        bool plugged = false;
    };
    struct Client {
        std::string pipe;
        int given = -1; // the head this client is to use; -1 none
    };

    Answer OnRequest(int channelHandle, const std::string& request);
    std::string Reply(int channelHandle, const std::string& command, std::string param);
    std::string RegisterClient(const std::string& param);
    std::string AnnounceDevices(const std::string& registration);
    std::string DeviceCommand(Head& head, const std::string& command, const std::string& param);
    std::string Description(const Head& head) const;
    Head* FindPlugged(int handle);
    bool Unnamed(int handle) const;
    int FreeHead() const;
    void Announce(const Client& client, const Head& head, const char* status, bool offerUse);
    void Log(int channelHandle, const std::string& command, const std::string& param,
             const std::string& request);
    bool OpenDeviceChannel(Head& head);
    std::string Unplug(int handle);
    std::string Replug(int handle);
    void RequestFinished();
    void Animate();
    void ServeControl();

    ServiceOptions m_options;
    platform::CServiceRegistration m_registration;
    platform::CAppendFile m_log;
    CServiceChannel m_main;
    std::unique_ptr<CNotifier> m_notifier;

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::map<int, Head> m_heads;
    std::map<std::string, Client> m_clients; // by registration text "name,pid,tid"
    unsigned m_delayMs = 0;
    bool m_silent = false;
    bool m_error = false;
    int m_inFlight = 0;
    bool m_stopRequested = false;
    bool m_shuttingDown = false;
    bool m_posesChanged = false;
    std::thread m_animator;

    platform::CMessagePipe m_control;
    platform::CPollEvent m_controlStop;
    std::thread m_controlThread;
};

} // namespace headservice
