// The pager's line and the pager page's test dialer against an AT modem on a pseudo-terminal
// (pty-modem), on a simulated clock.
#include "recording/TapiDialer.h"
#include "recording/TapiLine.h"

#include "common/Clock.h"
#include "platform/MessageBox.h"
#include "platform/MessageWindow.h"
#include "platform/Registry.h"
#include "tests/fixtures/alarm-servers/AlarmServers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>

using namespace corvanta::test;

namespace {

// Runs work on a thread of its own while the clock moves on whenever that thread waits on it, 100 ms
// a step. After a step the waiter gets a moment of real time to wake (and leave when its time has
// come), so that the clock does not run ahead of it, nor of the modem's answers. realMsPerStep
// lets real time pass as well, for cases that need the modem's answer within the hold on a loaded
// machine.
void RunOnClock(CSimulatedClock& clock, const std::function<void()>& work, int realMsPerStep = 0) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    while (!done) {
        // Boxes of the worker are taken up by this thread's events.
        QCoreApplication::processEvents();
        if (!clock.WaitForWaiters(1, 20))
            continue;
        if (realMsPerStep > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(realMsPerStep));
        clock.Advance(100);
        for (int i = 0; i < 2 && clock.Waiters() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    worker.join();
}

struct Seen {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::string status;
    std::int64_t at;
};

class Tapi : public ::testing::Test {
protected:
    void SetUp() override {
        InstallClock(&clock);
        setenv("CORVANTA_MODEM_REPLY_MS", "1500", 1);
    }
    void TearDown() override { InstallClock(nullptr); }

    // One pager call as the alarm makes it, on a window of the line's own.
    int PagerCall(const std::string& number, std::vector<Seen>& seen, int realMsPerStep = 0) {
        int result = 0;
        RunOnClock(
            clock,
            [&] {
                CTapiLine line;
                platform::CMessageWindow window;
                window.Attach(nullptr, [&](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
                    seen.push_back({message, wParam, lParam,
                                    message == WM_USER + 14 ? line.GetStatusText() : "",
                                    clock.MonotonicMs()});
                    return 0;
                });
                line.Attach(window.Id());
                result = line.Dial(number, FALSE);
                line.HangUp();
            },
            realMsPerStep);
        return result;
    }
    static bool HasStatus(const std::vector<Seen>& seen, const std::string& text) {
        return std::any_of(seen.begin(), seen.end(), [&](const Seen& s) { return s.status == text; });
    }

    CSimulatedClock clock;
    platform::CMessageBoxRecorder boxes;
};

} // namespace

TEST_F(Tapi, ThePagerCallHoldsOneSecondPerCharacterThenHangsUp) {
    PtyModem modem;
    ASSERT_FALSE(modem.Path().empty());
    SetTelephonyPorts(modem.Path());
    std::vector<Seen> seen;
    EXPECT_GT(PagerCall("5551234,,,,567", seen), 0);
    EXPECT_EQ(modem.Commands(2), (std::vector<std::string>{"cmd ATD5551234,,,,567", "cmd ATH"}));
    // "Tapi initialized..." is shown for 400 ms before the dial; the hang-up begins with "Stopping...".
    auto at = [&](const std::string& status) {
        auto it = std::find_if(seen.begin(), seen.end(), [&](const Seen& s) { return s.status == status; });
        return it == seen.end() ? std::int64_t(-1) : it->at;
    };
    ASSERT_GE(at("Tapi initialized..."), 0);
    const std::int64_t hold = at("Stopping Call in progress...") - (at("Tapi initialized...") + 400);
    EXPECT_GE(hold, 14000);
    EXPECT_TRUE(boxes.Records().empty());

    // An empty number dials nothing.
    CTapiLine line;
    EXPECT_EQ(line.Dial("", FALSE), -1);
    EXPECT_TRUE(modem.Commands().empty());
}

TEST_F(Tapi, CallStatesEndTheCallAndReportToTheLinesWindow) {
    PtyModem modem;
    SetTelephonyPorts(modem.Path());
    struct {
        const char* result;
        const char* status;
        UINT message;
    } cases[] = {
        {"BUSY", "Line busy, shutting down...", 0},
        {"NO CARRIER", "Remote Party Disconnected", WM_USER + 12},
        {"NO DIALTONE", "Disconnected: No Dial Tone", 0},
        {"CONNECT 9600", "Hey I am connected!", WM_USER + 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        ASSERT_TRUE(modem.Script(c.result)) << c.result;
        std::vector<Seen> seen;
        // The modem answers at once, but the line's reader must get the answer before the two
        // seconds of the hold are over: give it real time too.
        PagerCall("12", seen, 20);
        EXPECT_TRUE(HasStatus(seen, c.status));
        // One ATH: the second hang-up finds nothing left to drop.
        EXPECT_EQ(modem.Commands(2), (std::vector<std::string>{"cmd ATD12", "cmd ATH"}));
        if (c.message) {
            auto it =
                std::find_if(seen.begin(), seen.end(), [&](const Seen& s) { return s.message == c.message; });
            ASSERT_NE(it, seen.end());
            if (c.message == WM_USER + 11) {
                EXPECT_EQ(it->wParam, 1029u);
                EXPECT_GT(it->lParam, 0);
            }
        }
    }
    // No ports configured: no line, nothing dialled.
    SetTelephonyPorts("");
    std::vector<Seen> seen;
    EXPECT_EQ(PagerCall("12", seen), -1);
    EXPECT_TRUE(modem.Commands().empty());
}

TEST_F(Tapi, TheTestDialerReportsWhatStopsACall) {
    PtyModem voice;
    PtyModem dataOnly({"--classes", "0,1,2"});
    PtyModem silent({"--silent"});
    struct {
        std::string port;
        const char* script;
        const char* number;
        BOOL result;
        const char* box;
    } cases[] = {
        {"", nullptr, "12", FALSE, "There are no telephony devices installed."},
        {dataOnly.Path(), nullptr, "12", FALSE,
         "The selected line doesn't support VOICE capabilities, you may need a modem"},
        {silent.Path(), nullptr, "12", FALSE,
         "The selected line doesn't support MAKECALL capabilities, you may need a modem"},
        {voice.Path(), "ERROR", "12", FALSE, "lineMakeCall failed.\n"},
        {voice.Path(), "CONNECT", "555123456789", TRUE, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port + " " + c.number);
        SetTelephonyPorts(c.port);
        if (c.script) {
            ASSERT_TRUE(voice.Script(c.script));
        }
        std::size_t before = boxes.Records().size();
        BOOL result = FALSE;
        std::int64_t start = clock.MonotonicMs();
        std::int64_t held = 0;
        RunOnClock(clock, [&] {
            CTapiDialer dialer;
            dialer.Initialize(TRUE);
            result = dialer.Dial(c.number, TRUE);
            held = clock.MonotonicMs() - start;
            dialer.Shutdown();
        });
        EXPECT_EQ(result, c.result);
        if (c.box) {
            ASSERT_EQ(boxes.Records().size(), before + 1);
            EXPECT_EQ(boxes.Records().back().text, c.box);
        } else {
            EXPECT_EQ(boxes.Records().size(), before);
            EXPECT_GE(held, 12000);
        }
    }
    EXPECT_EQ(voice.Commands(8),
              (std::vector<std::string>{"cmd AT", "cmd AT+FCLASS=?", "cmd ATD12", "cmd ATH", "cmd AT",
                                        "cmd AT+FCLASS=?", "cmd ATD555123456789", "cmd ATH"}));

    // A second dial while a call is held (a failed check leaves it so until the shutdown).
    SetTelephonyPorts(dataOnly.Path());
    RunOnClock(clock, [&] {
        CTapiDialer dialer;
        dialer.Initialize(FALSE);
        EXPECT_FALSE(dialer.Dial("12", TRUE));
        EXPECT_FALSE(dialer.Dial("12", TRUE));
    });
    EXPECT_EQ(boxes.Records().back().text, "A call is already being handled.");
}
