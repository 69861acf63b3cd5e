// The remote head requests: fields and dispatch, rights, the move's conversions and rate limit,
// zoom, tracking, positions and the viewpoint list, against a recording main window.

#include "remote/HeadControl.h"

#include "common/Clock.h"
#include "remote/OnlineUserTable.h"
#include "remote/RemoteHeadWindow.h"
#include "tests/remote/FakeHeadWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// Fixture for the head requests. Every test gets a simulated clock installed for the process, a
// fake window that records each call it receives, and a CHeadControl bound to that window. Five
// users in five different groups are added from the same address that Request sends from, so the
// tests can compare rights one group at a time.
class RemoteHeadControl : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock is installed before anything reads the time, and TearDown removes it again so
        // that no later test is left with a pointer to this fixture's m_clock.
        InstallClock(&m_clock);
        // Starts the time far beyond the 67 ms move limit, so the first move of a test is never
        // held back.
        m_clock.Advance(1000000);
        m_window.m_users.Add("tune1", "10.0.0.1", FALSE, "admin");
        m_window.m_users.Add("track1", "10.0.0.1", FALSE, "track");
        m_window.m_users.Add("move1", "10.0.0.1", FALSE, "remotecontrol");
        m_window.m_users.Add("see1", "10.0.0.1", FALSE, "video");
        m_window.m_users.Add("guest00", "10.0.0.1", FALSE, "guest");
    }
    void TearDown() override { InstallClock(nullptr); }
    std::string Request(const std::string& text) {
        std::string reply;
        m_control.HandleControlRequest(text, "10.0.0.1", FALSE, reply);
        m_clock.Advance(1000); // the next move is never held back
        return reply;
    }

    CSimulatedClock m_clock;
    CFakeHeadWindow<> m_window;
    // Members are built in declaration order, so m_window already exists when m_control is
    // constructed from it.
    CHeadControl m_control{m_window};
};

TEST_F(RemoteHeadControl, MoveConvertsDegreesAndReportsThePosition) {
    m_window.m_px = 65; // 9.09 degrees at 320 pixels per 44.76 degrees
    m_window.m_py = -25;
    // The reply reports the head's position from the window, not the requested degrees. -25 * 38.6
    // / 240 = -4.02 gives YPos=-4. The move call gives Y before X, and both are truncated toward
    // zero.
    EXPECT_EQ(Request("UserID=tune1&XPos=10&YPos=-5"), "&XPos=9&YPos=-4&Group=admin&UserID=tune1&SUCC=TRUE");
    // 10 * 320 / 44.76 = 71.49, -5 * 240 / 38.6 = -31.09
    EXPECT_EQ(m_window.m_calls, std::vector<std::string>{"by -31 71"});
}

TEST_F(RemoteHeadControl, RightsOfTheMoves) {
    const std::string move = "XPos=1&YPos=1";
    // An unknown user must log in again, and a video user gets an empty reply and no move. The
    // remotecontrol and guest users both move, which accounts for the two recorded calls.
    EXPECT_EQ(Request("UserID=nobody&" + move), "SUCC=ILLEGAL&Reason=you need to login again&");
    EXPECT_EQ(Request("UserID=see1&" + move), "");
    EXPECT_EQ(Request("UserID=move1&" + move), "&XPos=0&YPos=0&Group=remotecontrol&UserID=move1&SUCC=TRUE");
    EXPECT_EQ(Request("UserID=guest00&" + move), "&XPos=0&YPos=0&Group=guest&UserID=guest00&SUCC=TRUE");
    EXPECT_EQ(m_window.m_calls.size(), 2u);
    m_window.m_calls.clear();

    // When moves are not allowed, the reply still reports the position. ZPos reports the window's
    // current zoom of 100, not the requested 250.
    m_window.m_allowMove = FALSE;
    const std::string refused =
        "&XPos=0&YPos=0&Group=guest&UserID=guest00&SUCC=CANNOTMOVE&Reason=Cannot move the Tiltrax";
    EXPECT_EQ(Request("UserID=guest00&" + move), refused);
    EXPECT_EQ(
        Request("UserID=guest00&ZPos=250&" + move),
        "&XPos=0&YPos=0&ZPos=100&Group=guest&UserID=guest00&SUCC=CANNOTMOVE&Reason=Cannot move the Tiltrax");
    // A home request is refused in the same way as a relative move.
    EXPECT_EQ(Request("UserID=guest00&XPos=H&YPos=H"), refused);
    // Reads still pass.
    EXPECT_EQ(Request("UserID=guest00&RequestType=velkpos"), "&XPos=0&YPos=0&SUCC=TRUE");
    EXPECT_TRUE(m_window.m_calls.empty());

    // Once guests are barred, a guest can no longer move, zoom or click to track. The refusal for
    // tracking has no trailing '&'. Position reads are still answered.
    m_window.m_allowGuests = FALSE;
    EXPECT_EQ(Request("UserID=guest00&" + move), "SUCC=ILLEGAL&Reason=you need to login again&");
    EXPECT_EQ(Request("UserID=guest00&ZPos=250&" + move), "SUCC=ILLEGAL&Reason=you need to login again&");
    EXPECT_EQ(Request("UserID=guest00&RequestType=tracking&" + move),
              "SUCC=ILLEGAL&Reason=you need to login again");
    EXPECT_EQ(Request("UserID=guest00&RequestType=velkpos"), "&XPos=0&YPos=0&SUCC=TRUE");
    EXPECT_EQ(Request("UserID=guest00&RequestType=zoompos"), "&XPos=0&YPos=0&ZPos=100&SUCC=TRUE");
    EXPECT_TRUE(m_window.m_calls.empty());
}

TEST_F(RemoteHeadControl, HomeOnlyForExactH) {
    // Only an uppercase H in both fields sends the head home, and the home call is followed by a
    // zero move.
    Request("UserID=tune1&XPos=H&YPos=H");
    EXPECT_EQ(m_window.m_calls, (std::vector<std::string>{"home", "by 0 0"}));
    m_window.m_calls.clear();
    // A lowercase h is not treated as home, and the result is only a zero move.
    Request("UserID=tune1&XPos=h&YPos=H");
    EXPECT_EQ(m_window.m_calls, std::vector<std::string>{"by 0 0"});
}

// The first move at time T passes, while moves at T+50 and T+67 are held back. The held moves
// still reply with success and the position. The move at T+68 passes, which shows the 67 ms is
// counted from the last move that passed, not from the last move that was held.
TEST_F(RemoteHeadControl, MovesWithin67MsAreHeldBack) {
    std::string reply;
    m_control.HandleControlRequest("UserID=tune1&XPos=1", "10.0.0.1", FALSE, reply);
    m_clock.Advance(50);
    m_control.HandleControlRequest("UserID=tune1&XPos=1", "10.0.0.1", FALSE, reply);
    EXPECT_EQ(reply, "&XPos=0&YPos=0&Group=admin&UserID=tune1&SUCC=TRUE");
    m_clock.Advance(17); // 67 ms after the first: still held
    m_control.HandleControlRequest("UserID=tune1&XPos=1", "10.0.0.1", FALSE, reply);
    EXPECT_EQ(m_window.m_calls.size(), 1u);
    m_clock.Advance(1);
    m_control.HandleControlRequest("UserID=tune1&XPos=1", "10.0.0.1", FALSE, reply);
    EXPECT_EQ(m_window.m_calls.size(), 2u);
}

// For each unusable geometry (zero width, zero dx, a dx too small to use, NaN or infinity), both
// conversions give 0. The request gives a zero move, and the reply shows 0 although m_px is 100.
TEST_F(RemoteHeadControl, UnusableGeometryGivesZero) {
    const struct {
        int width;
        float dx;
    } cases[] = {{0, 44.76f},
                 {320, 0.0f},
                 {320, 0.000001f},
                 {320, std::numeric_limits<float>::quiet_NaN()},
                 {320, std::numeric_limits<float>::infinity()}};
    for (const auto& c : cases) {
        m_window.m_calls.clear();
        m_window.m_width = c.width;
        m_window.m_dx = c.dx;
        m_window.m_px = 100;
        EXPECT_EQ(Request("UserID=tune1&XPos=2000000000&YPos=0"),
                  "&XPos=0&YPos=0&Group=admin&UserID=tune1&SUCC=TRUE");
        EXPECT_EQ(m_window.m_calls, std::vector<std::string>{"by 0 0"});
    }
    // Huge degrees saturate instead of overflowing.
    m_window.m_calls.clear();
    m_window.m_width = 320;
    m_window.m_dx = 0.001f;
    // 2000000000 * 320 / 0.001 = 6.4e14 degrees-to-pixels, which is far above the int range. The
    // result is clamped to 2147483647.
    Request("UserID=tune1&XPos=2000000000&YPos=0");
    EXPECT_EQ(m_window.m_calls, std::vector<std::string>{"by 0 2147483647"});
}

TEST_F(RemoteHeadControl, NoReadyHead) {
    // With no ready head, move replies add a zero position and read replies do not.
    m_window.m_headState = 0;
    EXPECT_EQ(Request("UserID=tune1&XPos=1"), "SUCC=NOTILTRAX&Reason=no Tiltrax&XPos=0&YPos=0&");
    EXPECT_EQ(Request("UserID=tune1&RequestType=velkpos"), "SUCC=NOTILTRAX&Reason=no Tiltrax&");
    // A zoom that differs from the requested 100 is still reset even without a head. With video
    // off, the reply still shows ZPos=100, while zoompos reports the window's real zoom of 250.
    m_window.m_zoom = 250;
    EXPECT_EQ(Request("UserID=tune1&XPos=1&ZPos=100"),
              "SUCC=NOTILTRAX&Reason=no Tiltrax&XPos=0&YPos=0&ZPos=100&");
    EXPECT_EQ(m_window.m_calls, std::vector<std::string>{"reset zoom"});
    m_window.m_video = FALSE;
    m_window.m_zoom = 250;
    EXPECT_EQ(Request("UserID=tune1&XPos=1&ZPos=300"),
              "SUCC=NOTILTRAX&Reason=no Tiltrax&XPos=0&YPos=0&ZPos=100&");
    EXPECT_EQ(Request("UserID=tune1&RequestType=zoompos"),
              "SUCC=NOTILTRAX&Reason=no Tiltrax&XPos=0&YPos=0&ZPos=250&");
}

TEST_F(RemoteHeadControl, MoveAndZoom) {
    const struct {
        const char* fields;
        std::vector<std::string> calls;
    } cases[] = {
        {"XPos=10&ZPos=250", {"by 0 71", "zoom 15.00"}},
        {"XPos=10&ZPos=100", {"by 0 71", "reset zoom"}},
        {"XPos=0&YPos=0&ZPos=0", {}},
        {"XPos=10&YPos=5&ZPos=-5&PixelMove=TRUE", {"by 5 10"}},
        {"XPos=10&YPos=5&ZPos=-5&PixelMove=absolute", {"to 31 71"}},
        {"XPos=10&PixelMove=true", {"by 0 71"}},
    };
    for (const auto& c : cases) {
        m_window.m_calls.clear();
        // The zoom is reset to 100 for each case, so one case's zoom can't change the next case's
        // calls.
        m_window.m_zoom = 100;
        const std::string reply = Request(std::string("UserID=tune1&") + c.fields);
        EXPECT_EQ(m_window.m_calls, c.calls) << c.fields;
        EXPECT_NE(reply.find("&SUCC=TRUE"), std::string::npos) << reply;
    }
}

TEST_F(RemoteHeadControl, TrackMode) {
    // Tracking needs the track group, and remotecontrol is not enough. RequestType matches in any
    // case, so TRACK works as well as track.
    EXPECT_EQ(Request("UserID=move1&RequestType=track&StepSize=color"),
              "SUCC=NOPRIVILEGE&Reason=you do not have the privilege");
    EXPECT_EQ(Request("UserID=track1&RequestType=TRACK&StepSize=color"), "SUCC=TRUE");
    EXPECT_EQ(m_window.m_calls, (std::vector<std::string>{"mode 2", "track on"}));
    m_window.m_calls.clear();
    // If the window is already in another mode, tracking is switched off between setting mode 2
    // and switching it on again.
    m_window.m_mode = 6;
    Request("UserID=track1&RequestType=track&StepSize=color");
    EXPECT_EQ(m_window.m_calls, (std::vector<std::string>{"mode 2", "track off", "track on"}));
    m_window.m_calls.clear();
    // "Off" with a capital letter stops tracking but leaves mode 2. Only a lowercase "off" also
    // sets mode 0 and leaves an m_settled of at least 400.
    Request("UserID=track1&RequestType=track&StepSize=Off");
    EXPECT_EQ(m_window.m_calls, std::vector<std::string>{"track off"});
    EXPECT_EQ(m_window.m_mode, 2u);
    Request("UserID=track1&RequestType=track&StepSize=off");
    EXPECT_EQ(m_window.m_mode, 0u);
    EXPECT_GE(m_window.m_settled, 400);
}

TEST_F(RemoteHeadControl, TrackingClickAndPositions) {
    EXPECT_EQ(Request("UserID=move1&RequestType=tracking&XPos=200&YPos=120"),
              "SUCC=NOPRIVILEGE&Reason=you do not have the privilege");
    // The click is passed on in the same pixel coordinates that were requested.
    EXPECT_EQ(Request("UserID=track1&RequestType=tracking&XPos=200&YPos=120"), "SUCC=TRUE");
    EXPECT_EQ(m_window.m_calls, std::vector<std::string>{"click 200 120"});
    m_window.m_pan = 12.9;
    m_window.m_tilt = -12.9;
    m_window.m_zoom = 250.7;
    // Pan 12.9 and tilt -12.9 become 12 and -12, truncated toward zero, and zoom 250.7 becomes
    // 250.
    EXPECT_EQ(Request("UserID=see1&RequestType=velkpos"), "&XPos=12&YPos=-12&SUCC=TRUE");
    EXPECT_EQ(Request("UserID=see1&RequestType=zoompos"), "&XPos=12&YPos=-12&ZPos=250&SUCC=TRUE");
    m_window.m_pan = 1e12;
    // A pan of 1e12 is clamped to 32767.
    EXPECT_EQ(Request("UserID=see1&RequestType=velkpos"), "&XPos=32767&YPos=-12&SUCC=TRUE");
    // If the position can't be read, velkpos fails. Zoompos still gives the zoom, with a zero pan
    // and tilt.
    m_window.m_positionOk = false;
    EXPECT_EQ(Request("UserID=see1&RequestType=velkpos"), "SUCC=NOTILTRAX&Reason=no Tiltrax&");
    EXPECT_EQ(Request("UserID=see1&RequestType=zoompos"),
              "SUCC=NOTILTRAX&Reason=no Tiltrax&XPos=0&YPos=0&ZPos=250&");
}

TEST_F(RemoteHeadControl, WheelStopsAtOneHundredPercent) {
    // Below 100% a wheel notch resets the zoom. The next six notches record nothing, and the notch
    // after them zooms by 1.00. A reverse notch with the flag set zooms by -0.10, and with video
    // off nothing is recorded.
    m_window.m_zoom = 90;
    m_control.MouseWheelZoom(120, false);
    EXPECT_EQ(m_window.m_calls, std::vector<std::string>{"reset zoom"});
    for (int notch = 0; notch < 6; ++notch)
        m_control.MouseWheelZoom(120, false);
    EXPECT_EQ(m_window.m_calls.size(), 1u);
    m_control.MouseWheelZoom(120, false);
    m_control.MouseWheelZoom(-120, true);
    EXPECT_EQ(m_window.m_calls, (std::vector<std::string>{"reset zoom", "zoom 1.00", "zoom -0.10"}));
    m_window.m_calls.clear();
    m_window.m_video = FALSE;
    m_control.MouseWheelZoom(120, false);
    EXPECT_TRUE(m_window.m_calls.empty());
}

// Builds the expected list reply: "SUCC=TRUE&", then each field preceded by the byte 0x01.
std::string Entries(const std::vector<std::string>& fields) {
    std::string text = "SUCC=TRUE&";
    for (const std::string& field : fields)
        text += "\x01" + field;
    return text;
}

TEST_F(RemoteHeadControl, ViewpointList) {
    std::string reply;
    // An unknown user gets -1. A known user asking from an address other than the one it logged in
    // from also gets -1.
    EXPECT_EQ(m_control.HTTPViewpointList("nobody", "10.0.0.1", FALSE, reply), -1);
    EXPECT_EQ(reply, "SUCC=ILLEGAL&Reason=you need to login again");
    EXPECT_EQ(m_control.HTTPViewpointList("tune1", "10.0.0.2", FALSE, reply), -1);

    // Guests are barred for the list cases, yet guest00 still gets the list.
    m_window.m_allowGuests = FALSE;
    const struct {
        const char* positions;
        const char* names;
        std::vector<std::string> fields;
    } cases[] = {
        {"82:75:7:89:157",
         " : : : : ",
         {"Tiltrax Home", "0", "0", " ", "0", "0", " ", "-70", "0", " ", "0", "-50", " ", "70", "0", " ", "0",
          "50"}},
        {"82:75", "Door", {"Tiltrax Home", "0", "0", "Door", "0", "0", "2", "-70", "0"}},
        {"82::75", "", {"Tiltrax Home", "0", "0", "1", "0", "0", "2", "-70", "-50", "3", "-70", "0"}},
        {"", "a", {"Tiltrax Home", "0", "0"}},
        // An index beyond the grid gives no entry but uses up its name and ordinal.
        {"82:999:75", "Door", {"Tiltrax Home", "0", "0", "Door", "0", "0", "3", "-70", "0"}},
    };
    for (const auto& c : cases) {
        m_window.m_positions = c.positions;
        m_window.m_names = c.names;
        EXPECT_EQ(m_control.HTTPViewpointList("guest00", "10.0.0.1", FALSE, reply), 1);
        EXPECT_EQ(reply, Entries(c.fields)) << c.positions;
    }
    // Five lists were served, one per case, and the two refused calls before them made no refill.
    EXPECT_EQ(m_window.m_refills, 5);

    // A name too long for its entry is cut so that the entry keeps to 255 bytes.
    m_window.m_positions = "82";
    m_window.m_names = std::string(400, 'n');
    m_control.HTTPViewpointList("tune1", "10.0.0.1", FALSE, reply);
    EXPECT_EQ(reply, Entries({"Tiltrax Home", "0", "0", std::string(250, 'n'), "0", "0"}));
}

} // namespace
