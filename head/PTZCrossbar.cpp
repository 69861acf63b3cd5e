/*
 * Routes each zoom request to one of several owned zoom providers, and keeps the zoom percent, its
 * limits and the head engine's degrees per image in step with it. A move computes a target
 * percent. ChooseZoom then picks the one provider whose half-open range holds it; if several do,
 * it uses the choice stored in the registry under a digest of the provider set, or asks the notify
 * window. After a move the provider's own reading becomes the zoom, the view geometry is
 * recomputed and the percent is posted. Head version reports swap the head-bound provider and
 * select the head model.
 */
#include "head/PTZCrossbar.h"

#include "common/Helpers.h"
#include "head/HeadEngine.h"
#include "head/Tiltrax.h"
#include "head/Zoom35xOptical.h"
#include "head/ZoomBalitech.h"
#include "head/ZoomDigital.h"
#include "head/ZoomFirewire.h"
#include "head/ZoomKocom.h"
#include "head/ZoomLANC.h"
#include "platform/Messages.h"
#include "platform/Registry.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.1415926535;
constexpr char kSourceKeyPath[] = "Software\\PTZCrossbar";
constexpr std::size_t kSourceChars = 1024;

// Whether the head's version text contains the part anywhere.
bool Contains(const std::string& version, const char* part) {
    return version.find(part) != std::string::npos;
}

// Degrees that a displayed size spans for a driver size, a field of view and a magnification;
// false when the sizes give nothing to divide by.
bool ViewDegrees(int driverSize, int displaySize, float fov, float magnification, float& degrees) {
    // f is the focal length in driver pixels. Example: 640 pixels and 44.76 degrees give 320 /
    // tan(22.38°) ≈ 777.
    const double f = (driverSize / 2.0) / std::tan(fov * kPi / 2.0 / 180.0);
    // A zero field of view makes f infinite and a zero driver size makes it 0; either, or a
    // magnification of 0 or less, leaves the caller's value untouched.
    if (!std::isfinite(f) || f == 0.0 || magnification <= 0.0f)
        return false;
    // The displayed size, shrunk by the magnification, is turned back into an angle. Continuing
    // the example with 640 displayed pixels, magnification 1 gives 44.76 degrees and magnification
    // 2 gives 2·atan(160/777) ≈ 23.3 degrees.
    degrees = static_cast<float>(2.0 * std::atan(displaySize / magnification / 2.0 / f) * 180.0 / kPi);
    return true;
}

} // namespace

CPTZCrossbar::~CPTZCrossbar() {
    for (CZoom* provider : m_providers)
        delete provider;
    m_providers.clear();
}

CZoom* CPTZCrossbar::ChooseZoom(float target, int& code, bool post) {
    // The key names the registry value that LoadZoomSource reads below, so it must exist first.
    if (m_sourceKey.empty())
        UpdateZoomSourceKey();
    code = 0;
    int covering = 0;
    CZoom* last = nullptr;
    // Ranges are half-open: a provider spanning 100 to 400 covers 100 but not 400, so at a shared
    // boundary only the source starting there counts.
    for (CZoom* provider : m_providers) {
        if (static_cast<float>(provider->GetMinZoom()) <= target &&
            target < static_cast<float>(provider->GetMaxZoom())) {
            ++covering;
            last = provider;
        }
    }
    if (covering == 1)
        return last;
    if (covering == 0) {
        code = kNoSource;
        return nullptr;
    }
    // Several providers cover the target, so the stored choice for this provider set decides.
    const std::string stored = LoadZoomSource();
    if (!stored.empty()) {
        if (CZoom* chosen = FindZoomById(stored))
            return chosen;
        if (!m_capture)
            return nullptr;
        // The stored choice may name a camcorder that is attached but not yet a provider; it is
        // created and added here.
        if (CZoom* camcorder = FindFirewireDevice(stored))
            return camcorder;
    }
    // Only with post is the choice message sent and code 1 reported; otherwise null comes back
    // with code 0.
    if (post) {
        if (m_notify != 0)
            platform::PostMessage(m_notify, m_choiceMessage, 0, 0);
        code = kChoiceNeeded;
    }
    return nullptr;
}

CZoom* CPTZCrossbar::FindFirewireDevice(const std::string& identifier) {
    const int count = m_capture->GetVideoDeviceCount();
    for (int i = 0; i < count; ++i) {
        if (!m_capture->is_camcorder_zoom_supported(i))
            continue;
        if (CZoomFirewire::IdentifierOf(m_capture->GetVideoDevicePath(i)) != identifier)
            continue;
        auto* camcorder = new CZoomFirewire(i, *m_capture);
        // AddZoom replaces any provider of the same class; when that fails it has already deleted
        // the new object.
        if (!AddZoom(camcorder))
            return nullptr;
        return camcorder;
    }
    return nullptr;
}

int CPTZCrossbar::ZoomSteps(float steps) {
    // Example: zoom 100, step size 10 and 3 steps give delta 30 and target 130.
    float delta = m_stepSize * steps;
    const float target = m_zoom + delta;
    if (target > static_cast<float>(m_maximum))
        return kAboveMaximum;
    if (target < static_cast<float>(m_minimum))
        return kBelowMinimum;
    // A move from 80 to 120 crosses 100 percent; a move starting exactly at 100 does not.
    const bool crossing = (m_zoom < 100.0f && target >= 100.0f) || (m_zoom > 100.0f && target <= 100.0f);
    int code = 0;
    CZoom* provider = ChooseZoom(target, code, true);
    if (code != 0)
        return code;
    if (crossing) {
        // On a crossing, every source is first homed at 100, so only the part beyond 100 remains.
        // From 80 with 4 steps of 10, delta 40 becomes 20 and steps becomes 2.
        delta -= 100.0f - m_zoom;
        steps = delta / m_stepSize;
        if (const int reset = ResetZoom(); reset != 0)
            return reset;
        if (provider) {
            if (const int home = provider->Home(); home != 0)
                return home;
        }
    }
    if (!provider)
        return kNoProvider;
    if (provider->GetClassName() != CZoomDigital::kClassName && m_capture)
        m_capture->RegisterDigitalZoomHook(false);
    m_zoom += delta;
    const int result = provider->ZoomSteps(steps);
    if (result != 0)
        m_zoom -= delta;
    // The provider's reading becomes the zoom whatever the result, so the stored value follows the
    // hardware.
    m_zoom = provider->GetZoom();
    UpdateViewGeometry();
    // -1 tells the window that the provider has no percent to zoom to.
    PostZoom(provider->CanZoomTo() ? static_cast<int>(m_zoom) : -1);
    return result;
}

int CPTZCrossbar::ZoomTo(float percent) {
    // From 100 to 150 with step size 10 is 5 steps, so the limit and crossing handling of
    // ZoomSteps apply.
    return ZoomSteps((percent - m_zoom) / m_stepSize);
}

int CPTZCrossbar::ResetZoom() {
    m_zoom = 100.0f;
    // Every provider is homed and their results are ignored; the call always reports 0.
    for (std::size_t i = 0; i < m_providers.size(); ++i)
        m_providers[i]->Home();
    UpdateViewGeometry();
    PostZoom(static_cast<int>(m_zoom));
    return 0;
}

int CPTZCrossbar::ZoomIn() {
    int code = 0;
    // A target just above the current zoom picks the source that continues upward. At 100, with
    // sources 10–100 and 100–400, 100.01 picks the upper one and ZoomOut's 99.99 picks the lower.
    CZoom* provider = ChooseZoom(m_zoom + 0.01f, code, true);
    if (code != 0)
        return code;
    if (!provider)
        return kNoProvider;
    return provider->CanZoomContinuously() ? provider->ZoomIn() : 0;
}

int CPTZCrossbar::ZoomOut() {
    int code = 0;
    CZoom* provider = ChooseZoom(m_zoom - 0.01f, code, true);
    if (code != 0)
        return code;
    if (!provider)
        return kNoProvider;
    return provider->CanZoomContinuously() ? provider->ZoomOut() : 0;
}

int CPTZCrossbar::StopZoom(float delta) {
    int code = 0;
    // The caller passes the delta of the move being stopped, so the same source is chosen as when
    // it started.
    CZoom* provider = ChooseZoom(m_zoom + delta, code, true);
    if (code != 0)
        return code;
    if (!provider)
        return kNoProvider;
    const int result = provider->Stop();
    m_zoom = provider->GetZoom();
    UpdateViewGeometry();
    PostZoom(static_cast<int>(m_zoom));
    return result;
}

bool CPTZCrossbar::CanZoomContinuously(float delta) {
    int code = 0;
    CZoom* provider = ChooseZoom(m_zoom + delta, code, true);
    // When no single source is known (none covers, or a choice is pending), the answer is true.
    if (code != 0)
        return true;
    return provider && provider->CanZoomContinuously();
}

void CPTZCrossbar::EnableZoom(bool on) {
    if (!on && m_enabled)
        ResetZoom();
    m_enabled = on;
}

float CPTZCrossbar::GetDigitalZoomPercent() const {
    float share = m_zoom;
    for (CZoom* provider : m_providers) {
        // Each non-digital provider whose whole range lies at or below the zoom has its span
        // subtracted: zoom 500 with an optical 100–300 leaves 300.
        if (provider->GetClassName() != CZoomDigital::kClassName &&
            static_cast<float>(provider->GetMaxZoom()) <= m_zoom)
            share -= static_cast<float>(provider->GetMaxZoom() - provider->GetMinZoom());
    }
    return share;
}

bool CPTZCrossbar::AddZoom(CZoom* provider) {
    if (!provider)
        return false;
    // If the old provider of this class cannot be removed, the new one is deleted, since its
    // ownership was handed over.
    if (CZoom* same = FindZoomByClass(provider->GetClassName())) {
        if (!RemoveZoom(same)) {
            delete provider;
            return false;
        }
    }
    provider->SetOwner(this);
    provider->Home();
    m_providers.push_back(provider);
    UpdateZoomSourceKey();
    return true;
}

bool CPTZCrossbar::RemoveZoom(CZoom* provider) {
    // The lock is recursive, so the settings page, which holds it while listing, may still remove
    // providers.
    std::lock_guard guard(m_lock);
    const auto it = std::find(m_providers.begin(), m_providers.end(), provider);
    if (it == m_providers.end())
        return false;
    // A provider not in the list is neither deleted nor changed.
    delete provider;
    m_providers.erase(it);
    UpdateZoomSourceKey();
    return true;
}

CZoom* CPTZCrossbar::FindZoomByClass(const std::string& className) {
    for (CZoom* provider : m_providers)
        if (provider->GetClassName() == className)
            return provider;
    return nullptr;
}

CZoom* CPTZCrossbar::FindZoomById(const std::string& identifier) {
    for (CZoom* provider : m_providers)
        if (provider->GetIdentifier() == identifier)
            return provider;
    return nullptr;
}

void CPTZCrossbar::UpdateZoomSourceKey() {
    std::vector<std::string> ids;
    // Camcorder devices that are not yet providers also count, so attaching one changes the key
    // before it is added.
    for (CZoom* provider : m_providers)
        ids.push_back(provider->GetIdentifier());
    if (m_capture) {
        const int count = m_capture->GetVideoDeviceCount();
        for (int i = 0; i < count; ++i) {
            if (!m_capture->is_camcorder_zoom_supported(i))
                continue;
            std::string id = CZoomFirewire::IdentifierOf(m_capture->GetVideoDevicePath(i));
            if (!FindZoomById(id))
                ids.push_back(std::move(id));
        }
    }
    // Sorting makes the key independent of the order of addition: ids b and a give a:b:.
    std::sort(ids.begin(), ids.end());
    std::string joined;
    for (const std::string& id : ids)
        joined += id + ":";
    // With no providers, a camcorder seen only as a device gives dev:: while the same id as the
    // only provider gives dev:.
    if (m_providers.empty())
        joined += ":";
    m_sourceKey = Md5HexDigest(joined);
}

std::string CPTZCrossbar::LoadZoomSource() {
    platform::CRegKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, kSourceKeyPath, KEY_READ | KEY_WRITE) != ERROR_SUCCESS)
        return {};
    DWORD type = 0;
    std::string data;
    // A missing value, or a value that is not a string, means no stored choice.
    if (key.QueryValue(m_sourceKey, type, data) != ERROR_SUCCESS || type != REG_SZ)
        return {};
    // The stored text ends at its terminating zero; at most 1024 characters are read.
    data = data.substr(0, data.find('\0'));
    if (data.size() > kSourceChars)
        data.resize(kSourceChars);
    return data;
}

bool CPTZCrossbar::SaveZoomSource(const std::string& identifier) {
    platform::CRegKey key;
    if (key.Create(HKEY_LOCAL_MACHINE, kSourceKeyPath, KEY_READ | KEY_WRITE) != ERROR_SUCCESS)
        return false;
    // The length includes the terminating zero that LoadZoomSource cuts at.
    return key.SetValue(m_sourceKey, REG_SZ, identifier.c_str(), identifier.size() + 1) == ERROR_SUCCESS;
}

void CPTZCrossbar::OnHeadVersion(int device, const std::string& version, bool attached) {
    m_device = device;
    m_version = version;
    m_headState = attached ? 1 : 0;
    // Head-bound providers are removed first, so a changed or detached head leaves none of them
    // behind.
    for (const char* name : {CZoomKocom::kClassName, CZoomBalitech::kClassName, CZoom35xOptical::kClassName,
                             CZoomLANC::kClassName}) {
        if (CZoom* provider = FindZoomByClass(name))
            RemoveZoom(provider);
    }
    // Only the first matching version part adds a provider; a text with none of them adds none.
    if (Contains(version, "1.7"))
        AddZoom(new CZoomLANC(m_head));
    else if (Contains(version, "1.8"))
        AddZoom(new CZoomKocom(m_head));
    else if (Contains(version, "1.9"))
        AddZoom(new CZoomBalitech(m_head));
    else if (Contains(version, "1.a"))
        AddZoom(new CZoom35xOptical(m_head));
    // Any of these four parts selects Tiltrax; everything else, including an empty version,
    // selects Torqon.
    const bool tiltrax = Contains(version, "1.1") || Contains(version, "1.2") || Contains(version, "1.3") ||
                         Contains(version, "1.4");
    HeadSelectModel(tiltrax ? "Tiltrax" : "Torqon");
}

int CPTZCrossbar::Focus(const char* command) {
    if (m_head)
        m_head->send_command(command);
    return 1;
}

int CPTZCrossbar::FocusFar() {
    return Focus("focus=far");
}

int CPTZCrossbar::FocusNear() {
    return Focus("focus=near");
}

int CPTZCrossbar::FocusStop() {
    return Focus("focus=stop");
}

void CPTZCrossbar::SetFieldOfView(float x, float y) {
    m_fovX = x;
    m_fovY = y;
}

bool CPTZCrossbar::UpdateViewGeometry() {
    const float z = m_zoom / 100.0f;
    // Mirroring negates the field of view, which ViewDegrees carries through to negative degrees.
    const float fx = m_mirrorX ? -m_fovX : m_fovX;
    const float fy = m_mirrorY ? -m_fovY : m_fovY;
    if (!m_capture)
        return false;
    int dw = 0;
    int dh = 0;
    int vw = 0;
    int vh = 0;
    m_capture->GetVideoDriverSize(dw, dh);
    m_capture->GetVideoDisplaySize(vw, vh);
    float x = 0;
    float y = 0;
    const bool haveX = ViewDegrees(dw, vw, fx, z, x);
    const bool haveY = ViewDegrees(dh, vh, fy, z, y);
    // Each axis is written only if it could be computed: horizontal to entries 0 and 2, vertical
    // to 1 and 3.
    HeadEngineChange([&](HeadEngineState& s) {
        if (haveX)
            s.degreesPerImage[0] = s.degreesPerImage[2] = x;
        if (haveY)
            s.degreesPerImage[1] = s.degreesPerImage[3] = y;
    });
    return true;
}

void CPTZCrossbar::SetNotifyWindow(HWND window, UINT zoomMessage, UINT choiceMessage) {
    m_notify = window;
    m_zoomMessage = zoomMessage;
    m_choiceMessage = choiceMessage;
}

void CPTZCrossbar::PostZoom(int value) {
    if (m_notify != 0)
        platform::PostMessage(m_notify, m_zoomMessage, static_cast<WPARAM>(value), 0);
}
