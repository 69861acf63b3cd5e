#pragma once
// CVocalixThread: the camera's side of voice calls with remote viewers. The talking itself is done
// by the voice-call service, an outside program on the session bus ("com.corvanta.Vocalix", object
// "/VoiceCall"); this thread is its only caller. Every method of the service answers an int32
// HRESULT first.
//
// The run: when the service's bus name has an owner, BeginSession, then commands until stop, then
// EndSession; without an owner the thread ends at once and its queued commands are dropped (the next
// call request starts it again). Commands besides the base ones: 9 place a call to the peer and
// keep the call's local port, 10 hang up, 11 refresh the call state.
//
// Threads: SetPeer, GetState and GetVoicePort are for any thread; the port and the state are
// atomic, the peer is under a lock. What the run touches lives in a block it shares with the object,
// so a run that a kill abandoned touches nothing freed.
// Waits: each call on the bus at most kCallTimeoutMs (a time-out or a bus error counts as E_FAIL);
// the destructor waits for the run's end (at most two calls' time once stop is asked).

#include "common/Thread.h"

#include <cstdint>
#include <memory>
#include <string>

class CVocalixThread : public CThread {
public:
    static constexpr UINT CMD_CALL = 9;
    static constexpr UINT CMD_HANGUP = 10;
    static constexpr UINT CMD_QUERY = 11;
    static constexpr int kCallTimeoutMs = 10000;
    static constexpr std::int32_t kFailed = static_cast<std::int32_t>(0x80004005); // E_FAIL
    static constexpr const char* kService = "com.corvanta.Vocalix";
    static constexpr const char* kPath = "/VoiceCall";
    static constexpr const char* kInterface = "com.corvanta.Vocalix.VoiceCall";

    CVocalixThread();
    ~CVocalixThread() override;

    // The viewer of the next call (command 9). TRUE.
    BOOL SetPeer(const std::string& address, int port);
    // The HRESULT of the last QueryCallState; 1 before the first and without the service.
    int GetState() const;
    // The local port of the last call placed; 0 until then, never reset.
    int GetVoicePort() const;

    struct Shared;

protected:
    DWORD ThreadHandler() override;

private:
    std::shared_ptr<Shared> m_shared;
};
