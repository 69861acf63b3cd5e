#pragma once
// CPTZCrossbar: the camera's one zoom manager. It holds the picture's zoom in percent and its
// limits, chooses for every zoom move the zoom source that covers the target, follows the head's
// version reports (the head model whose scales the engine uses), forwards focus commands to the
// head, and turns zoom and field of view into the head engine's degrees per image.
//
// The providers (CZoom) are owned here. The user's choice among several that cover a target is
// stored per set of providers under HKLM "Software\PTZCrossbar", the value named by the set's
// zoom-source key. UI thread only; the lock guards the provider list against removal while the
// zoom source settings page lists it, and is recursive because that page's choice may add and
// remove providers while it holds the lock.

#include "head/ZoomCapture.h"
#include "platform/WinTypes.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CTiltrax;
class CZoom;

class CPTZCrossbar {
public:
    // Codes of the zoom moves.
    static constexpr int kChoiceNeeded = 1;
    static constexpr int kNoSource = 2;
    static constexpr int kAboveMaximum = 16;
    static constexpr int kBelowMinimum = 32;
    static constexpr int kNoProvider = 99998;

    CPTZCrossbar() = default;
    ~CPTZCrossbar();
    CPTZCrossbar(const CPTZCrossbar&) = delete;
    CPTZCrossbar& operator=(const CPTZCrossbar&) = delete;

    // Zoom moves.
    int ZoomSteps(float steps);
    int ZoomTo(float percent);
    int ResetZoom();
    int ZoomIn();
    int ZoomOut();
    int StopZoom(float delta);
    bool CanZoomContinuously(float delta);
    // The provider for a target zoom: null with code 2 when none covers it, with code 1 when the
    // user must choose (the choice message was posted; only when post is true).
    CZoom* ChooseZoom(float target, int& code, bool post);
    float GetZoom() const { return m_zoom; }
    float GetZoomStep() const { return m_stepSize; }

    void SetZoomMax(int value) { m_maximum = value; }
    void SetZoomMin(int value) { m_minimum = value; }
    void SetZoomHome(int value) { m_home = value; }
    int GetZoomMax() const { return m_maximum; }
    int GetZoomMin() const { return m_minimum; }
    int GetZoomHome() const { return m_home; }
    // Switching off while on returns the zoom to 100 first.
    void EnableZoom(bool on);
    bool IsZoomEnabled() const { return m_enabled; }

    // Providers. AddZoom replaces one of the same class; RemoveZoom destroys the provider.
    bool AddZoom(CZoom* provider);
    bool RemoveZoom(CZoom* provider);
    CZoom* FindZoomByClass(const std::string& className);
    CZoom* FindZoomById(const std::string& identifier);
    int GetZoomCount() const { return static_cast<int>(m_providers.size()); }
    CZoom* GetZoomAt(int index) const { return m_providers[static_cast<std::size_t>(index)]; }
    // Held by the zoom source settings page while it lists the providers.
    std::recursive_mutex& GetLock() { return m_lock; }
    // The stored choice of the present set of providers, or "".
    std::string LoadZoomSource();
    bool SaveZoomSource(const std::string& identifier);
    void UpdateZoomSourceKey();
    const std::string& GetZoomSourceKey() const { return m_sourceKey; }
    // The part of the current zoom that the digital zoom makes.
    float GetDigitalZoomPercent() const;
    IZoomCapture* GetCapture() const { return m_capture; }
    HWND GetNotifyWindow() const { return m_notify; }

    // The head.
    void SetHeadClient(CTiltrax* client) { m_head = client; }
    // The head's status report: its handle, version text (empty when detached) and whether it is
    // attached and ready. Selects the head model of the version in the head engine.
    void OnHeadVersion(int device, const std::string& version, bool attached);
    const std::string& GetHeadVersion() const { return m_version; }
    // 1 ready, 0 not, -1 before the first report.
    int GetHeadModel() const { return m_headState; }
    int FocusFar();
    int FocusNear();
    int FocusStop();

    // View geometry.
    void SetFieldOfView(float x, float y);
    void SetMirrorX(bool on) { m_mirrorX = on; }
    void SetMirrorY(bool on) { m_mirrorY = on; }
    // The capture object; null when the camera is closed. It must outlive its use here.
    void SetCapture(IZoomCapture* capture) { m_capture = capture; }
    // Recomputes the head engine's degrees per image; false without a capture object.
    bool UpdateViewGeometry();

    // Where the zoom and choice messages go.
    void SetNotifyWindow(HWND window, UINT zoomMessage, UINT choiceMessage);

private:
    void PostZoom(int value);
    int Focus(const char* command);
    CZoom* FindFirewireDevice(const std::string& identifier);

    std::recursive_mutex m_lock;
    float m_stepSize = 10.0f;
    float m_zoom = 100.0f;
    std::vector<CZoom*> m_providers;
    bool m_enabled = true;
    int m_maximum = 100000;
    int m_minimum = 10;
    int m_home = 100;
    CTiltrax* m_head = nullptr;
    int m_device = -1;
    std::string m_version;
    int m_headState = -1;
    std::string m_sourceKey;
    HWND m_notify = 0;
    UINT m_zoomMessage = 0;
    UINT m_choiceMessage = 0;
    float m_fovX = 44.76f;
    float m_fovY = 38.6f;
    bool m_mirrorX = false;
    bool m_mirrorY = false;
    IZoomCapture* m_capture = nullptr;
};
