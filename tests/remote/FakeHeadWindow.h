/*
 * Each request that acts on the head becomes one text line appended to m_calls in call order, so a
 * test can compare the whole sequence. Each query returns a public member that the test sets
 * before the call. The template parameter lets the same recorder implement a wider interface, so a
 * subclass adds only the further overrides. A few calls also change what later queries see:
 * ResetZoom sets m_zoom back to 100, and SetTrackingMode and EnableTracking store what
 * GetTrackingMode and IsTracking then return.
 */
#pragma once
// A recording main window for the remote head requests and codes: moves, zoom and tracking calls
// become lines of m_calls; the values they read are members the tests set.

#include "remote/OnlineUserTable.h"
#include "remote/RemoteHeadWindow.h"

#include <cstdio>
#include <string>
#include <vector>

template <class Interface = IRemoteHeadWindow> class CFakeHeadWindow : public Interface {
public:
    COnlineUserTable& GetOnlineUsers() override { return m_users; }
    BOOL GuestsAllowed() override { return m_allowGuests; }
    BOOL GuestsMayMove() override { return m_allowMove; }
    void GoHome() override { Log("home"); }
    int GetHeadState() override { return m_headState; }
    BOOL IsVideoReady() override { return m_video; }
    void GetVideoSize(int& width, int& height) override {
        width = m_width;
        height = m_height;
    }
    void GetDegreesPerImage(float& x, float& y) override {
        x = m_dx;
        y = m_dy;
    }
    void HeadMoveBy(int vertical, int horizontal) override {
        Log("by " + std::to_string(vertical) + " " + std::to_string(horizontal));
    }
    void HeadMoveTo(int vertical, int horizontal) override {
        Log("to " + std::to_string(vertical) + " " + std::to_string(horizontal));
    }
    void HeadPositionPixels(int& x, int& y) override {
        x = m_px;
        y = m_py;
    }
    // The pan and tilt are written even when the answer is false.
    bool GetHeadDegrees(double& pan, double& tilt) override {
        pan = m_pan;
        tilt = m_tilt;
        return m_positionOk;
    }
    double GetZoom() override { return m_zoom; }
    double GetZoomStep() override { return 10.0; }
    // m_zoom is left as it is. The steps are logged to two decimals, so 15 steps give "zoom
    // 15.00".
    int ZoomSteps(float steps) override {
        char text[32];
        std::snprintf(text, sizeof text, "zoom %.2f", steps);
        Log(text);
        return 2; // no provider
    }
    void ResetZoom() override {
        Log("reset zoom");
        m_zoom = 100;
    }
    DWORD GetTrackingMode() override { return m_mode; }
    void SetTrackingMode(DWORD mode) override {
        m_mode = mode;
        Log("mode " + std::to_string(mode));
    }
    BOOL IsTracking() override { return m_tracking; }
    void EnableTracking(BOOL on) override {
        m_tracking = on;
        Log(on ? "track on" : "track off");
    }
    void ClickVideo(int x, int y) override { Log("click " + std::to_string(x) + " " + std::to_string(y)); }
    // Adds each requested wait to m_settled; nothing waits.
    void SettleTracking(int ms) override { m_settled += ms; }
    void GetHomeDegrees(std::string& pan, std::string& tilt) override {
        pan = "0";
        tilt = "0";
    }
    std::string GetTourPositions() override { return m_positions; }
    std::string GetTourNames() override { return m_names; }
    void RefillPresets() override { ++m_refills; }
    // Indexes 0 to 164 form a grid of 15 per row. Index 16 gives pan 10 - 70 = -60 and tilt 10 -
    // 50 = -40, and index 164 gives 70 and 50. Any other index answers false and leaves pan and
    // tilt alone.
    bool GetPreset(int index, int& pan, int& tilt) override {
        if (index < 0 || index > 164)
            return false;
        pan = 10 * (index % 15) - 70;
        tilt = 10 * (index / 15) - 50;
        return true;
    }
    void Log(const std::string& line) { m_calls.push_back(line); }

    COnlineUserTable m_users;
    BOOL m_allowGuests = TRUE;
    BOOL m_allowMove = TRUE;
    int m_headState = 1;
    BOOL m_video = TRUE;
    int m_width = 320;
    int m_height = 240;
    float m_dx = 44.76f;
    float m_dy = 38.6f;
    int m_px = 0;
    int m_py = 0;
    double m_pan = 0;
    double m_tilt = 0;
    bool m_positionOk = true;
    double m_zoom = 100;
    DWORD m_mode = 0;
    BOOL m_tracking = FALSE;
    int m_settled = 0;
    int m_refills = 0;
    std::string m_positions = "82:75:7:89:157";
    std::string m_names = " : : : : ";
    std::vector<std::string> m_calls;
};
