#pragma once
// The panel's voice-call object over the session bus: the outside voice-call service answers at
// "com.corvanta.Vocalix", object "/VoiceCall", interface "com.corvanta.Vocalix.VoiceCall"; every
// method answers an int32 HRESULT first. The object is made only while the service's name has an
// owner (CVocalixCallFactory); each call is bounded by kCallTimeoutMs, and a bus error or time-out
// answers E_FAIL. Texts sent are cut at 255 characters.
//
// Waits: each call at most kCallTimeoutMs on the calling thread (the GUI thread).

#include "panel/PanelInterfaces.h"

class CVocalixCall final : public IVoiceCall {
public:
    static constexpr int kCallTimeoutMs = 2000;
    static constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);

    HRESULT PlaceCall(const std::u16string& host, LONG port, const std::u16string& tag) override;
    HRESULT HangUp() override;
    HRESULT GetCallInfo(VoiceCallInfo& info) override;
    HRESULT ShowSettings(LONG ownerWindow) override;
    HRESULT EnableVoIp(LONG enable) override;
    HRESULT IsVoIpEnabled() override;
    HRESULT QueryCallState(const std::u16string& tag) override;
};

class CVocalixCallFactory final : public IVoiceCallFactory {
public:
    // Null while the service's name has no owner (asked within kCallTimeoutMs).
    std::unique_ptr<IVoiceCall> Create() override;
};
