#pragma once
// The outside voice-call server as the panel sees it: the seven calls it makes. The process holds
// at most one such object (the main window keeps it); every user skips its voice step while there
// is none.

#include "platform/WinTypes.h"

#include <string>

using HRESULT = LONG;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;

struct VoiceCallInfo {
    char16_t text[256] = {};
    std::int32_t values[10] = {};
};

class IVoiceCall {
public:
    virtual ~IVoiceCall() = default;
    virtual HRESULT PlaceCall(const std::u16string& host, LONG port, const std::u16string& tag) = 0;
    virtual HRESULT HangUp() = 0;
    virtual HRESULT GetCallInfo(VoiceCallInfo& info) = 0;
    virtual HRESULT ShowSettings(LONG ownerWindow) = 0;
    virtual HRESULT EnableVoIp(LONG enable) = 0;
    // S_OK: voice calls are enabled.
    virtual HRESULT IsVoIpEnabled() = 0;
    virtual HRESULT QueryCallState(const std::u16string& tag) = 0;
};
