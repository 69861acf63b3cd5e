// The rights gate: levels, logins and their messages, the remembered login, the forgotten password,
// the panel account's changes, the account dialogs' checks and the rights events.
#include "panel/RightsGate.h"
#include "common/PanelCommandBlock.h"
#include "common/RightsRequest.h"
#include "common/Settings.h"
#include "panel/AccountDialogs.h"
#include "panel/PanelMessages.h"
#include "panel/PanelSettings.h"
#include "platform/MessageBox.h"
#include "platform/MessageWindow.h"
#include "platform/Registry.h"
#include "remote/AccountStore.h"
#include "tests/panel/PanelTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <vector>

namespace {

using Step = std::function<void(QDialog&)>;

// Answers the modal dialogs as they are shown: each step gets the next dialog.
class DialogScript : public QObject {
public:
    // Installing the filter on the application object lets it see every object's events. Each
    // modal dialog that a gate call opens is caught at its Show event. The destructor removes the
    // filter so one case's script never answers the dialogs of a later case.
    explicit DialogScript(std::vector<Step> steps) : m_steps(std::move(steps)) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~DialogScript() override { QCoreApplication::instance()->removeEventFilter(this); }
    // Counts every modal dialog shown, including those past the end of the script. The tests
    // compare it with the number of dialogs they expect.
    std::size_t Shown() const { return m_next; }

protected:
    // Returning false lets the Show event reach the dialog as usual. Steps therefore act through
    // zero-delay timers, which run inside the dialog's own event loop after it is shown.
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* dialog = qobject_cast<QDialog*>(watched);
        // Only modal dialogs use up steps, so other windows being shown leave the script where it
        // is.
        if (event->type() == QEvent::Show && dialog && dialog->isModal()) {
            if (m_next < m_steps.size())
                m_steps[m_next](*dialog);
            else
                QTimer::singleShot(0, dialog, [dialog] { dialog->reject(); }); // unexpected: cancel
            // This is counted even when no step was left. An unexpected dialog is therefore both
            // cancelled and visible as one more in Shown().
            ++m_next;
        }
        return false;
    }

private:
    std::vector<Step> m_steps;
    std::size_t m_next = 0;
};

// The login dialog: fills it and presses OK (or Cancel when password is null).
Step Login(const char* user, const char* password, bool dontAsk = false, bool* fixed = nullptr) {
    // The step captures by value because it runs long after Login has returned, once the dialog
    // appears.
    return [=](QDialog& d) {
        auto* login = dynamic_cast<CSettingLogin*>(&d);
        // On a failed assertion, only this step returns, and the failure is recorded for the case.
        ASSERT_NE(login, nullptr);
        if (fixed)
            *fixed = !login->UserEdit()->isEnabled() && login->ForgotLink()->isEnabled();
        QTimer::singleShot(0, login, [=] {
            if (!password) {
                login->reject();
                return;
            }
            // A null user leaves the user field untouched, which is how the panel account is
            // logged in.
            if (user)
                login->UserEdit()->setText(user);
            login->PasswordEdit()->setText(password);
            // The don't-ask box is set on every accept, so a plain Login also leaves it unchecked.
            login->DontAskBox()->setChecked(dontAsk);
            login->accept();
        });
    };
}

Step Forgot() {
    return [](QDialog& d) {
        auto* login = dynamic_cast<CSettingLogin*>(&d);
        ASSERT_NE(login, nullptr);
        // Calls the dialog's forgotten-password handler as the link would, from inside the login's
        // event loop.
        QTimer::singleShot(0, login, [login] { login->OnForgotPassword(); });
    };
}

Step Answer(const char* answer) {
    return [=](QDialog& d) {
        auto* forgot = dynamic_cast<CForgotPassword*>(&d);
        ASSERT_NE(forgot, nullptr);
        QTimer::singleShot(0, forgot, [=] {
            forgot->AnswerEdit()->setText(answer);
            forgot->accept();
        });
    };
}

Step NewAccount(const char* password, const char* retype, const char* question = nullptr,
                const char* answer = nullptr) {
    return [=](QDialog& d) {
        auto* account = dynamic_cast<CCreateUserAccount*>(&d);
        ASSERT_NE(account, nullptr);
        QTimer::singleShot(0, account, [=] {
            account->PasswordEdit()->setText(password);
            account->RetypeEdit()->setText(retype);
            if (question)
                account->QuestionEdit()->setText(question);
            if (answer)
                account->AnswerEdit()->setText(answer);
            // When accept's checks refuse, a message box is shown and the dialog stays visible.
            // Rejecting it then makes exec return Rejected instead of waiting forever, which
            // AccountDialogChecks relies on.
            account->accept();
            if (account->isVisible())
                account->reject();
        });
    };
}

// Joins text and caption with "|" so that each message box compares as one string, such as "Wrong
// Password.|warning".
std::vector<std::string> Boxes(const platform::CMessageBoxRecorder& boxes) {
    std::vector<std::string> texts;
    for (const auto& record : boxes.Records())
        texts.push_back(record.text + "|" + record.caption);
    return texts;
}

class RightsGate : public ::testing::Test {
protected:
    // Each case starts from a fresh store of three accounts. The panel account is in group tune,
    // with question "pet" and answer "Rex". tom is in track. cap is in "Tune", which LevelOfGroup
    // rates 0.
    void SetUp() override {
        DeleteAccountStore();
        ASSERT_EQ(CreateAccountStore(), 1);
        ASSERT_TRUE(ReadAccountStore());
        ASSERT_EQ(AddAccount("gridvue", "admin", "pet", "Rex", "tune"), 0);
        ASSERT_EQ(AddAccount("tom", "pt", "q", "a", "track"), 0);
        ASSERT_EQ(AddAccount("cap", "pc", "q", "a", "Tune"), 0);
        m_settings.SetKey(HKEY_LOCAL_MACHINE, kPanelSettingsKey);
        ASSERT_EQ(m_settings.Load(), ERROR_SUCCESS);
        RegisterPanelSettings(m_settings);
        // DontBotherMe is cleared so that every case begins by asking for a login.
        m_settings.SetDWord("DontBotherMe", 0, 0);
        // The window hands only WM_APP_RIGHTS to the gate, so requests reach it as real posted
        // messages.
        m_window.Attach(&m_host, [this](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            return message == WM_APP_RIGHTS ? m_gate.OnRightsRequest(wParam, lParam) : 0;
        });
        // The gate is given this window before any request is made. TearDown tells it of the
        // window's end.
        m_gate.OnWindowCreated(m_window.Id());
    }
    void TearDown() override {
        m_gate.OnWindowDestroyed();
        // Undoes a read-only registry that a failed case could leave behind, so later cases can
        // still write.
        platform::RegistrySetReadOnly(false);
    }

    CSettings m_settings;
    CRightsGate m_gate{&m_settings};
    QObject m_host;
    platform::CMessageWindow m_window;
};

TEST(RightsLevels, GroupsByExactName) {
    // Groups match exactly and with case: "Tune" and "TRACK" get 0, just like unknown names. The
    // four real groups rank from tune at 4 down to see at 1.
    const std::pair<const char*, int> cases[] = {{"tune", 4}, {"track", 3}, {"move", 2}, {"see", 1},
                                                 {"Tune", 0}, {"TRACK", 0}, {"", 0},     {"admin", 0}};
    for (const auto& [group, level] : cases)
        EXPECT_EQ(LevelOfGroup(group), level) << group;
}

TEST_F(RightsGate, LoginsAndTheirMessages) {
    const struct {
        const char* name;
        const char* group; // needed; null: tune
        Step step;
        BOOL granted;
        std::vector<std::string> boxes;
        int level; // remembered afterwards
    } cases[] = {
        {"panel account", nullptr, Login(nullptr, "admin"), TRUE, {}, 4},
        {"wrong password", nullptr, Login(nullptr, "nope"), FALSE, {"Wrong Password.|warning"}, 0},
        {"cancel", nullptr, Login(nullptr, nullptr), FALSE, {}, 0},
        {"track for track", "track", Login("tom", "pt"), TRUE, {}, 3},
        {"capital Tune is no group",
         "track",
         Login("cap", "pc"),
         FALSE,
         {"Insufficient Privileges.|warning"},
         0},
        {"track for move", "move", Login("tom", "pt"), TRUE, {}, 3},
    };
    // The last case shows a track login satisfying a move request. It remembers 3, the user's own
    // level, not the level that was asked for.
    for (const auto& c : cases) {
        // Reset on every case so that an earlier grant cannot let this check skip the login.
        m_gate.SetRememberedLevel(0);
        platform::CMessageBoxRecorder boxes;
        DialogScript script({c.step});
        EXPECT_EQ(m_gate.CheckRights(m_window.Id(), c.group), c.granted) << c.name;
        // Exactly one dialog per case: a wrong password ends the check rather than asking again.
        EXPECT_EQ(script.Shown(), 1u) << c.name;
        EXPECT_EQ(Boxes(boxes), c.boxes) << c.name;
        EXPECT_EQ(m_gate.GetRememberedLevel(), c.level) << c.name;
    }
}

TEST_F(RightsGate, TuneFixesTheUserAndOffersTheLinkTrackDoesNot) {
    bool fixed = false;
    {
        DialogScript script({Login(nullptr, nullptr, false, &fixed)});
        // The result is ignored. The step cancels, and only the fixed flag read at Show time
        // matters.
        m_gate.CheckRights(m_window.Id(), "tune");
    }
    EXPECT_TRUE(fixed);
    {
        DialogScript script({Login(nullptr, nullptr, false, &fixed)});
        m_gate.CheckRights(m_window.Id(), "track");
    }
    EXPECT_FALSE(fixed);
}

TEST_F(RightsGate, DontBotherMeSkipsTheLoginWhileTheRememberedLevelSuffices) {
    {
        // A login with the don't-ask box checked stores DontBotherMe as 1 and remembers tom's
        // level 3.
        DialogScript script({Login("tom", "pt", true)});
        ASSERT_TRUE(m_gate.CheckRights(m_window.Id(), "track"));
    }
    EXPECT_EQ(m_settings.GetDWord("DontBotherMe"), 1u);
    {
        DialogScript none({});
        // No dialog appears, since the remembered 3 covers track at 3 and see at 1.
        EXPECT_TRUE(m_gate.CheckRights(m_window.Id(), "track"));
        EXPECT_TRUE(m_gate.CheckRights(m_window.Id(), "see"));
        EXPECT_EQ(none.Shown(), 0u);
    }
    {
        DialogScript script({Login(nullptr, nullptr)});
        // tune needs 4, above the remembered 3, so the login returns and its cancel refuses the
        // action.
        EXPECT_FALSE(m_gate.CheckRights(m_window.Id(), "tune"));
        EXPECT_EQ(script.Shown(), 1u);
    }
    // "Resume Password": the next action asks again even after a level 4 login.
    m_gate.SetRememberedLevel(4);
    m_settings.SetDWord("DontBotherMe", 0, 0);
    m_gate.SetRememberedLevel(0);
    // The login is asked again even though level 4 was remembered a moment before.
    DialogScript again({Login("tom", "pt")});
    EXPECT_TRUE(m_gate.CheckRights(m_window.Id(), "track"));
    EXPECT_EQ(again.Shown(), 1u);
}

TEST_F(RightsGate, TheAnswerInOtherLettersResetsThePasswordAndChangePasswordShowsNoSecondDialog) {
    platform::CMessageBoxRecorder boxes;
    {
        // Three dialogs come in order: the login, the forgotten-password dialog its link opens,
        // then the account dialog for the new password. "rEX" differs from the stored "Rex" only
        // in case.
        DialogScript script({Forgot(), Answer("rEX"), NewAccount("fresh", "fresh")});
        m_gate.OnChangePassword();
        EXPECT_EQ(script.Shown(), 3u);
    }
    EXPECT_TRUE(m_gate.PasswordReset());
    EXPECT_TRUE(Boxes(boxes).empty());
    EXPECT_EQ(CheckAccountPassword("gridvue", "fresh"), 0);
    std::string question, answer;
    // Looking up the upper-case name finds the account, so names compare without case. The
    // question and answer survive the reset unchanged.
    ASSERT_TRUE(CRightsGate::GetAccountQuestion("GRIDVUE", question, answer));
    EXPECT_EQ(question + "/" + answer, "pet/Rex");
    // Without the reset, the command shows the account dialog after the login.
    DialogScript script({Login(nullptr, "fresh"), NewAccount("third", "third")});
    m_gate.OnChangePassword();
    // Two dialogs: the login and then the account dialog, with no forgotten-password step.
    EXPECT_EQ(script.Shown(), 2u);
    EXPECT_EQ(CheckAccountPassword("gridvue", "third"), 0);
}

TEST_F(RightsGate, AFailedWriteOfTheResetKeepsTheOldPassword) {
    platform::CMessageBoxRecorder boxes;
    DialogScript script({Forgot(), Answer("Rex"), NewAccount("fresh", "fresh")});
    // The timer first fires inside the first dialog's loop. The registry thus turns read-only
    // after the store was read but before the new password is written.
    QTimer::singleShot(0, [] { platform::RegistrySetReadOnly(true); });
    // A null group asks for tune, the same path as the change-password command.
    EXPECT_FALSE(m_gate.CheckRights(m_window.Id(), nullptr));
    platform::RegistrySetReadOnly(false);
    ASSERT_FALSE(boxes.Records().empty());
    // Earlier boxes may come before it. Only the last one must be the failed-modify error.
    EXPECT_EQ(Boxes(boxes).back(), "Failed to modify user account|error");
    EXPECT_EQ(CheckAccountPassword("gridvue", "admin"), 0);
}

TEST_F(RightsGate, SaveAccountIsOneWriteAndARefusedOneKeepsTheOldAccount) {
    // The group is refused by the store: the old account must not be gone.
    EXPECT_EQ(CRightsGate::SaveAccount("gridvue", "other", "q", "a", "admin"), 4);
    EXPECT_EQ(CheckAccountPassword("gridvue", "admin"), 0);
    EXPECT_EQ(CRightsGate::SaveAccount("gridvue", "other", "q", "a", "tune"), 0);
    EXPECT_EQ(CheckAccountPassword("gridvue", "other"), 0);
    // The lookup ignores case, and a longer name does not match as a prefix.
    EXPECT_TRUE(CRightsGate::AccountExists("GridVue"));
    EXPECT_FALSE(CRightsGate::AccountExists("gridvue2"));
}

TEST_F(RightsGate, TheFirstAccountIsMadeOnceAndCancelEndsWithout) {
    {
        DialogScript none({});
        // With the panel account present, no dialog is shown and the result is true.
        EXPECT_TRUE(m_gate.EnsureFirstAccount());
        EXPECT_EQ(none.Shown(), 0u);
    }
    ASSERT_EQ(DeleteAccount("gridvue"), 0);
    {
        // Cancelling the account dialog returns false and creates nothing.
        DialogScript cancel({[](QDialog& d) { QTimer::singleShot(0, &d, [&d] { d.reject(); }); }});
        EXPECT_FALSE(m_gate.EnsureFirstAccount());
    }
    DialogScript script({NewAccount("first", "first", "colour", "blue")});
    EXPECT_TRUE(m_gate.EnsureFirstAccount());
    EXPECT_EQ(CheckAccountPassword("gridvue", "first"), 0);
}

TEST_F(RightsGate, AccountDialogChecks) {
    const struct {
        const char* password;
        const char* retype;
        const char* question;
        const char* answer;
        std::string box; // "" when it closes
    } cases[] = {
        {"x", "", "q", "a", "Passwords are not identical!|password"},
        {"", "", "q", "a", "Password can not be empty!|password"},
        {"x", "x", "", "a", "Question / Answer can not be empty!|warning"},
        {"x", "x", "q", "", "Question / Answer can not be empty!|warning"},
        {"x", "x", "q", "a", ""},
    };
    for (const auto& c : cases) {
        platform::CMessageBoxRecorder boxes;
        // The dialog is run on its own, with no parent and no gate, to test only its checks.
        CCreateUserAccount dialog(nullptr);
        DialogScript script({NewAccount(c.password, c.retype, c.question, c.answer)});
        const int result = dialog.exec();
        EXPECT_EQ(result, c.box.empty() ? QDialog::Accepted : QDialog::Rejected) << c.box;
        EXPECT_EQ(Boxes(boxes), c.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.box});
    }
    platform::CMessageBoxRecorder boxes;
    CForgotPassword forgot(nullptr);
    forgot.m_question = "pet";
    forgot.m_expectedAnswer = "Rex";
    DialogScript script({[](QDialog& d) {
        auto* f = dynamic_cast<CForgotPassword*>(&d);
        QTimer::singleShot(0, f, [f] {
            // The leading space is refused, so the answer is not trimmed. "REX" then passes, so
            // the comparison ignores case. Only one box appears.
            f->AnswerEdit()->setText(" Rex");
            f->accept();
            f->AnswerEdit()->setText("REX");
            f->accept();
        });
    }});
    EXPECT_EQ(forgot.exec(), QDialog::Accepted);
    EXPECT_EQ(Boxes(boxes), std::vector<std::string>{"Your answer is not correct!|warning"});
}

TEST_F(RightsGate, RequestsSetOneEventAndARequestDuringALoginWaitsForIt) {
    platform::CNamedEvent granted, refused;
    ASSERT_EQ(granted.Open(kRightsGrantedEvent), ERROR_SUCCESS);
    ASSERT_EQ(refused.Open(kRightsRefusedEvent), ERROR_SUCCESS);
    const auto state = [&] {
        return std::string(granted.Wait(0) == WAIT_OBJECT_0 ? "G" : "-") +
               (refused.Wait(0) == WAIT_OBJECT_0 ? "R" : "-");
    };
    {
        DialogScript none({});
        // These codes show no dialog and set neither event.
        m_gate.OnRightsRequest(103, m_window.Id());
        m_gate.OnRightsRequest(104, m_window.Id());
        EXPECT_EQ(none.Shown(), 0u);
        EXPECT_EQ(state(), "--");
    }
    {
        DialogScript script({Login("tom", "pt")});
        // A track request answered by tom's login sets only the granted event.
        m_gate.OnRightsRequest(102, m_window.Id());
        EXPECT_EQ(state(), "G-");
        // Reset so that the next step's state starts from "--".
        granted.Reset();
    }
    {
        DialogScript script({Login(nullptr, nullptr)});
        // The same kind of request with a cancelled login sets only the refused event.
        m_gate.OnRightsRequest(101, m_window.Id());
        EXPECT_EQ(state(), "-R");
        refused.Reset();
    }

    // A second request while the first login is open: no nested login; it follows the first.
    bool firstOpenAtSecond = true;
    QPointer<QDialog> first;
    DialogScript script({[&](QDialog& d) {
                             first = &d;
                             auto* login = dynamic_cast<CSettingLogin*>(&d);
                             // The second request is posted from inside the first login. The poll
                             // waits until the gate has queued it, then answers the first login
                             // with the panel password.
                             platform::PostMessage(m_window.Id(), WM_APP_RIGHTS, 102, m_window.Id());
                             auto* poll = new QTimer(login);
                             QObject::connect(poll, &QTimer::timeout, login, [this, login, poll] {
                                 if (m_gate.WaitingRequests() == 0)
                                     return;
                                 poll->stop();
                                 login->PasswordEdit()->setText("admin");
                                 login->accept();
                             });
                             poll->start(5);
                         },
                         [&](QDialog& d) {
                             // Records whether the first login was still visible when the second
                             // appeared. False shows the second request waited for the first.
                             firstOpenAtSecond = first && first->isVisible();
                             Login(nullptr, nullptr)(d);
                         }});
    m_gate.OnRightsRequest(101, m_window.Id());
    // Only the first request's answer is in when OnRightsRequest returns; the queued one comes
    // later.
    EXPECT_EQ(state(), "G-");
    granted.Reset();
    // Waits for the queued request, whose login is cancelled, to set an event.
    ASSERT_TRUE(WaitUntil([&] { return state() != "--"; }));
    EXPECT_FALSE(firstOpenAtSecond);
    EXPECT_EQ(script.Shown(), 2u);
    EXPECT_EQ(state(), "-R");
}

// The handshake between processes: a requester asks a cell, which passes the request to the gate as
// the local cell does (102 for "track", 101 otherwise, and 100 at once); the requester prints what
// the events said.
TEST_F(RightsGate, ARequesterInAnotherProcessGetsTheGatesAnswer) {
    QObject cellObject;
    platform::CMessageWindow cell;
    // The cell answers a WM_COPYDATA carrying the rights code by posting to the gate at once. It
    // passes its own window where the earlier tests passed the gate's.
    cell.Attach(&cellObject, [this, &cell](UINT message, WPARAM, LPARAM lParam) -> LRESULT {
        if (message != WM_COPYDATA)
            return 0;
        const PanelCommandBlock* block =
            ReadPanelCommandBlock(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
        if (!block || block->code != kRightsCode)
            return 0;
        // "track" maps to 102, and any other text, the empty one included, maps to 101.
        platform::PostMessage(m_window.Id(), WM_APP_RIGHTS, std::string(block->text) == "track" ? 102 : 101,
                              cell.Id());
        return kRightsAccepted;
    });
    const struct {
        const char* text;
        Step step;
        const char* answer;
    } cases[] = {
        {"track", Login("tom", "pt"), "granted"},
        {"track", Login(nullptr, nullptr), "refused"},
        {"", Login(nullptr, "admin"), "granted"},
        {"", Login(nullptr, "wrong"), "refused"},
    };
    for (const auto& c : cases) {
        platform::CMessageBoxRecorder boxes;
        DialogScript script({c.step});
        corvanta::test::ChildProcess requester;
        ASSERT_TRUE(requester.Start(
            {corvanta::test::HelperPath("rights-requester"), std::to_string(cell.Id()), c.text}));
        // The helper's first line must be "asking", read within 30 s, before the test waits for
        // the answer.
        ASSERT_EQ(requester.ReadLine(std::chrono::seconds(30)), std::optional<std::string>("asking"));
        std::optional<std::string> answer;
        // Short 20 ms reads inside WaitUntil give up to 60 s for the answer, returning control
        // between reads.
        ASSERT_TRUE(WaitUntil(
            [&] {
                if (!answer)
                    answer = requester.ReadLine(std::chrono::milliseconds(20));
                return answer.has_value();
            },
            60000));
        EXPECT_EQ(*answer, c.answer) << c.text;
        EXPECT_EQ(script.Shown(), 1u);
        requester.Wait();
    }
}

} // namespace
