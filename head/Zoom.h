#pragma once
// CZoom: one way of magnifying the picture (digital scaling, a camcorder's or a webcam's zoom, or a
// zoom module on the head). The zoom manager owns every provider, chooses the one whose range
// [minimum, maximum) covers a target zoom and lets it carry the move out. Zoom values are percent,
// 100 meaning no magnification. Providers are called on the user interface thread.

#include <string>

class CPTZCrossbar;

class CZoom {
public:
    // Codes of the zoom operations (shared with the manager).
    static constexpr int kDone = 0;
    static constexpr int kNotSent = 4;
    static constexpr int kNotAllowed = 8;

    CZoom(std::string className, int minimum, int maximum)
        : m_className(std::move(className)), m_minimum(minimum), m_maximum(maximum) {}
    virtual ~CZoom() = default;
    CZoom(const CZoom&) = delete;
    CZoom& operator=(const CZoom&) = delete;

    virtual int ZoomSteps(float steps) = 0;
    virtual int ZoomTo(float percent) = 0;
    virtual int Home() = 0;
    // Continuous zoom; a provider without it does nothing.
    virtual int ZoomIn() { return kDone; }
    virtual int ZoomOut() { return kDone; }
    virtual int Stop() { return kDone; }
    virtual std::string GetClassName() const { return m_className; }
    virtual int GetMinZoom() const { return m_minimum; }
    virtual int GetMaxZoom() const { return m_maximum; }
    virtual void SetMaxZoom(int value) { m_maximum = value; }
    virtual void SetMinZoom(int value) { m_minimum = value; }
    // The manager's current zoom, unless the provider knows its own.
    virtual float GetZoom();
    virtual std::string GetDisplayName() = 0;
    virtual std::string GetIdentifier() = 0;
    virtual bool IsHeadZoom() const { return false; }
    virtual bool HasZoomSpeed() const { return false; }
    // Whether the provider knows its absolute zoom.
    virtual bool CanZoomTo() const { return true; }
    virtual bool CanZoomContinuously() const { return false; }
    virtual int SetStepSize(int size) {
        m_stepSize = size;
        return kDone;
    }
    virtual int GetStepSize() const { return m_stepSize; }
    virtual int SetSpeed(int speed) {
        m_speed = speed;
        return kDone;
    }
    virtual int GetSpeed() const { return m_speed; }

    // Set by the manager when it takes the provider.
    void SetOwner(CPTZCrossbar* owner) { m_owner = owner; }
    CPTZCrossbar* GetOwner() const { return m_owner; }

protected:
    CPTZCrossbar* m_owner = nullptr;
    std::string m_className;
    int m_minimum = 0;
    int m_maximum = 0;
    int m_stepSize = 0;
    int m_speed = 0;
};
