#pragma once
// CZoomFirewire: a camcorder's zoom motor, run for a time proportional to the steps (step size 2:
// one step is 200 ms) by its own thread. It does not know its absolute zoom. The provider is
// inert (every move does nothing) when its thread did not start within kStartWaitPolls x 100 ms.

#include "head/Zoom.h"
#include "head/ZoomFirewireThread.h"

#include <memory>
#include <mutex>

class IZoomCapture;

class CZoomFirewire : public CZoom {
public:
    static constexpr const char* kClassName = "CZoomFirewire";
    static constexpr int kStartWaitPolls = 50;
    static constexpr int kStopPolls = 200;

    // The device's name and path are read from capture now; its thread opens the device itself.
    CZoomFirewire(int deviceIndex, IZoomCapture& capture);
    ~CZoomFirewire() override;

    int ZoomSteps(float steps) override;
    int ZoomTo(float percent) override;
    int Home() override;
    std::string GetDisplayName() override { return "Firewire Zoom: " + m_deviceName; }
    std::string GetIdentifier() override { return IdentifierOf(m_devicePath); }
    // The identifier of the camcorder at that device path, made or not.
    static std::string IdentifierOf(const std::string& devicePath);
    bool CanZoomTo() const override { return false; }
    bool IsInert() const { return m_inert; }
    // Whether the motor is running a zoom.
    bool IsZooming() const { return m_thread->GetState() == CZoomFirewireThread::STATE_ZOOMING; }

private:
    std::string m_deviceName;
    std::string m_devicePath;
    float m_accumulated = 0.0f;
    bool m_inert = false;
    std::mutex m_lock;
    std::unique_ptr<CZoomFirewireThread> m_thread;
};
