#pragma once
// Helpers of the head tests: the tiltrax-service stand-in as a second process and an in-process
// service with scripted replies (the shmprobe helper comes from the named-object tests). What the
// client posts to windows is taken by platform::CMessageRecorder.

#include "common/Clock.h"
#include "head/HeadChannel.h"
#include "platform/MessageRecorder.h"
#include "platform/ServiceTable.h"
#include "tests/platform/ProbeSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace corvanta::test {

// One line of the service's request log: time (seconds since the epoch), channel, command,
// parameter, request.
struct LoggedRequest {
    double time = 0;
    std::string channel, command, param, request;
};

// The request log of the service running in this test's data root.
inline std::vector<LoggedRequest> ServiceLog() {
    std::vector<LoggedRequest> lines;
    std::ifstream in(DataRoot() + "/tiltrax-service.log");
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::istringstream stream(line);
        for (std::string field; std::getline(stream, field, '\t');)
            fields.push_back(field);
        if (fields.size() == 5)
            lines.push_back({std::atof(fields[0].c_str()), fields[1], fields[2], fields[3], fields[4]});
    }
    return lines;
}

// tiltrax-service running in this test's data root.
class HeadService {
public:
    explicit HeadService(std::vector<std::string> args = {}) {
        args.insert(args.begin(), HelperPath("tiltrax-service"));
        EXPECT_TRUE(m_child.Start(args));
        EXPECT_EQ(m_child.ReadLine(std::chrono::seconds(20)).value_or("<none>"), "ready");
    }
    ~HeadService() { Stop(); }

    // "ok..." or "error: ..." as `tiltrax-service ctl` prints it.
    std::string Ctl(const std::string& command) {
        std::vector<std::string> argv{HelperPath("tiltrax-service"), "ctl"};
        std::istringstream words(command);
        for (std::string word; words >> word;)
            argv.push_back(word);
        std::string out = RunProgram(argv).out;
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    }
    // Waits until every request was answered and every notification delivered.
    void Idle() { ASSERT_EQ(Ctl("idle"), "ok"); }

    std::vector<LoggedRequest> Log() const { return ServiceLog(); }
    // The last logged request of that command, or an empty record.
    LoggedRequest Last(const std::string& command) const {
        auto lines = Log();
        for (auto it = lines.rbegin(); it != lines.rend(); ++it)
            if (it->command == command)
                return *it;
        return {};
    }

    void Stop() {
        if (m_stopped)
            return;
        m_stopped = true;
        Ctl("stop");
        m_child.Wait(std::chrono::seconds(20));
    }

private:
    ChildProcess m_child;
    bool m_stopped = false;
};

// What the client posts, as the platform's recorder takes it.
using Posted = platform::PostRecord;

// A service inside the test: registers as running, creates the main channel (and device channels on
// request) and answers each request with what the script returns for it.
class ScriptedService {
public:
    using Script = std::function<std::string(const std::string& base, const std::string& request)>;

    explicit ScriptedService(Script script) : m_script(std::move(script)) {
        EXPECT_EQ(m_registration.Register(kHeadServiceName, SERVICE_RUNNING), ERROR_SUCCESS);
        AddChannel(kHeadMainChannelBase);
    }
    ~ScriptedService() {
        m_stop = true;
        for (auto& thread : m_threads)
            thread.join();
        for (auto& channel : m_channels)
            CloseHeadChannel(*channel);
    }
    void AddChannel(const std::string& base) {
        auto channel = std::make_unique<HeadChannel>();
        ASSERT_TRUE(OpenHeadChannel(*channel, base, true));
        HeadChannel* raw = channel.get();
        m_channels.push_back(std::move(channel));
        m_threads.emplace_back([this, raw, base] {
            while (!m_stop) {
                if (raw->exec.Wait(50) != WAIT_OBJECT_0)
                    continue;
                std::string request(raw->block->text,
                                    strnlen(raw->block->text, HeadChannelBlock::kTextBytes));
                {
                    std::lock_guard guard(m_lock);
                    m_seen.push_back({base, request, raw->block->length});
                }
                std::string reply = m_script(base, request);
                std::memset(raw->block->text, 0, HeadChannelBlock::kTextBytes);
                std::memcpy(raw->block->text, reply.data(), std::min<std::size_t>(reply.size(), 4095));
                raw->done.Set();
            }
        });
    }
    struct Seen {
        std::string base, request;
        std::int32_t length = 0;
    };
    std::vector<Seen> Requests() {
        std::lock_guard guard(m_lock);
        return m_seen;
    }
    void ClearRequests() {
        std::lock_guard guard(m_lock);
        m_seen.clear();
    }

private:
    Script m_script;
    platform::CServiceRegistration m_registration;
    std::vector<std::unique_ptr<HeadChannel>> m_channels;
    std::vector<std::thread> m_threads;
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::vector<Seen> m_seen;
};

// Moves the simulated clock on in steps until the call has returned (at most 20 s of real time), so
// no step is lost while the caller is between two waits.
template <class T>
bool AdvanceUntilReady(CSimulatedClock& clock, std::future<T>& call, std::int64_t stepMs = 100) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (call.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        clock.Advance(stepMs);
    }
    return true;
}

// The command and the parameter of a request text.
inline std::string CommandOf(const std::string& request) {
    auto at = request.find("&command="), end = request.find("&param=");
    return at == std::string::npos || end == std::string::npos ? "" : request.substr(at + 9, end - at - 9);
}
inline std::string ParamOf(const std::string& request) {
    auto at = request.find("&param=");
    return at == std::string::npos ? "" : request.substr(at + 7);
}

} // namespace corvanta::test
