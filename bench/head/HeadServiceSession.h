#pragma once
// tiltrax-service with one head (or `heads`, handles 0 up) that move at once, started beside the
// benchmark program, a client using head 0 and that head's channel. The benchmark then sets the head engine
// up over the client; the session hands the engine its client back (none) when it ends.
//
// Waits: up to 20 s for the service to register, 20 s for its head; at the end up to 5 s for the
// service to stop before it is killed.

#include "bench/support/BenchProgram.h"
#include "head/HeadChannel.h"
#include "head/HeadEngine.h"
#include "head/TiltraxSvcSvrClient.h"
#include "platform/Process.h"
#include "platform/ServiceTable.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

class CHeadServiceSession {
public:
    CTiltraxSvcSvrClient client;
    HeadChannel channel;
    bool connected = false;

    explicit CHeadServiceSession(int heads = 1) {
        if (!m_service.Start({corvanta::bench::ProgramFolder() + "/tiltrax-service", "--heads",
                              std::to_string(heads), "--speed", "0"})) {
            std::fprintf(stderr, "cannot start tiltrax-service: %s\n", m_service.ErrorText().c_str());
            return;
        }
        // The service registers itself a moment after it starts.
        const auto registered = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (GetHeadServiceState() != SERVICE_RUNNING && std::chrono::steady_clock::now() < registered)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!client.register_client("Lumivue: bench", false)) {
            std::fprintf(stderr, "tiltrax-service does not answer\n");
            return;
        }
        float pan = 0, tilt = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!(client.get_device_handle() == 0 && client.get_position(pan, tilt)) &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (client.get_device_handle() != 0 ||
            !OpenHeadChannel(channel, std::string(kHeadMainChannelBase) + "_0", false)) {
            std::fprintf(stderr, "the head is not in use\n");
            return;
        }
        connected = true;
    }
    ~CHeadServiceSession() {
        HeadEngineSetClient(nullptr);
        CloseHeadChannel(channel);
        m_service.RequestStop();
        if (m_service.Wait(5000) != WAIT_OBJECT_0)
            m_service.Terminate();
    }
    CHeadServiceSession(const CHeadServiceSession&) = delete;
    CHeadServiceSession& operator=(const CHeadServiceSession&) = delete;

private:
    platform::CProcess m_service;
};
