/*
 * Decides whether the user may run an action of a given group by comparing that group's level with
 * the level of an account whose password was checked, and runs the login, forgot-password and
 * create-account dialogs when needed. Both CheckRights(int) and OnRightsRequest lead into the HWND
 * overload of CheckRights. That overload counts itself as an open gate, and requests that arrive
 * while a gate is open are queued in m_waiting and posted again once the count is back to zero.
 * Account changes read the whole list with ParseAccountList and write it back with
 * WriteAccountList. m_level together with the "DontBotherMe" setting lets a later check pass
 * without a dialog.
 */
#include "panel/RightsGate.h"

#include "common/RightsRequest.h"
#include "common/Settings.h"
#include "panel/AccountDialogs.h"
#include "panel/PanelMessages.h"
#include "panel/RemoteAccountManagementPage.h"
#include "platform/MessageBox.h"
#include "remote/AccountStore.h"

#include <QString>
#include <QWidget>

#include <algorithm>
#include <strings.h>
#include <vector>

namespace {

// Equal length is checked first, so strncasecmp over a's length compares both strings whole:
// "GridVue" matches "gridvue", but "gridvue2" does not.
bool SameUser(const std::string& a, const std::string& b) {
    return a.size() == b.size() && ::strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// A negative count from ParseAccountList is clamped to zero, so a store that cannot be read looks
// like one with no accounts.
std::vector<AccountRecord> ReadAccounts() {
    std::vector<AccountRecord> records(kMaxAccounts);
    const int count = ParseAccountList(records.data());
    records.resize(static_cast<std::size_t>(std::max(count, 0)));
    return records;
}

} // namespace

// The match is exact, so "Tune" gives 0, and an account in an unknown group fails any check that
// needs a known group.
int LevelOfGroup(const std::string& group) {
    if (group == "tune")
        return 4;
    if (group == "track")
        return 3;
    if (group == "move")
        return 2;
    if (group == "see")
        return 1;
    return 0;
}

// Level 0, 4 and anything out of range all give "tune", so an unexpected level asks for level 4.
const char* GroupOfLevel(int level) {
    switch (level) {
    case 3:
        return "track";
    case 2:
        return "move";
    case 1:
        return "see";
    default:
        return "tune";
    }
}

CRightsGate::CRightsGate(CSettings* settings) : m_settings(settings) {}

CRightsGate::~CRightsGate() = default;

// The window is the default owner of dialogs and the target for reposted rights requests; the two
// named events are the ones OnRightsRequest sets.
void CRightsGate::OnWindowCreated(HWND window) {
    m_window = window;
    m_granted.Create(kRightsGrantedEvent, true, false);
    m_refused.Create(kRightsRefusedEvent, true, false);
}

// Queued requests are dropped, since there is no window left to post them to.
void CRightsGate::OnWindowDestroyed() {
    m_granted.Close();
    m_refused.Close();
    m_waiting.clear();
    m_window = 0;
}

// Dialogs get the top-level window of the owner's widget as parent; owner 0 falls back to the main
// window, and a handle with no widget gives a parentless dialog.
QWidget* CRightsGate::Parent(HWND owner) const {
    QWidget* widget = qobject_cast<QWidget*>(platform::WindowObject(owner ? owner : m_window));
    return widget ? widget->window() : nullptr;
}

BOOL CRightsGate::CheckRights(int group) {
    return CheckRights(m_window, group == kNoGroup ? nullptr : GroupOfLevel(group));
}

BOOL CRightsGate::CheckRights(HWND owner, const char* group) {
    // Open counts this call as an open gate on every return path. Queued requests are posted again
    // only when the outermost gate closes, so none is replayed while an outer dialog still runs.
    struct Open {
        CRightsGate& gate;
        explicit Open(CRightsGate& g) : gate(g) { ++gate.m_openGates; }
        ~Open() {
            // Requests that came meanwhile go round again, now that no gate is open.
            if (--gate.m_openGates == 0)
                while (!gate.m_waiting.empty()) {
                    const auto [wParam, lParam] = gate.m_waiting.front();
                    gate.m_waiting.pop_front();
                    platform::PostMessage(gate.m_window, WM_APP_RIGHTS, wParam, lParam);
                }
        }
    } open(*this);

    // A null group means level 4. For example, group "track" needs 3, and an account in "move" (2)
    // is refused below.
    const int required = group ? LevelOfGroup(group) : 4;
    // Level 4 needs the panel's own account, so it is created first when missing; cancelling that
    // creation refuses the check.
    if (required == 4 && !EnsureFirstAccount())
        return FALSE;
    // The remembered login counts only when it reaches the level needed: after a "track" login
    // (3), a later "tune" check (4) asks again.
    if (m_settings->GetDWord("DontBotherMe") == 1 && m_level >= required)
        return TRUE;
    std::string userId = kPanelUser;
    std::string password;
    BOOL dontAsk = FALSE;
    if (!RunLoginDialog(owner, userId, password, dontAsk, required == 4))
        return FALSE;
    // After a password reset in RunLoginDialog, userId and password hold the newly saved values,
    // so this check passes with them.
    if (CheckAccountPassword(userId.c_str(), password.c_str()) != 0) {
        platform::MessageBox(owner, "Wrong Password.", "warning", MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    std::string accountGroup;
    // The group is read only after the password check, then turned into a level.
    GetAccountStoreMessage(accountGroup);
    const int level = LevelOfGroup(accountGroup);
    if (level < required) {
        platform::MessageBox(owner, "Insufficient Privileges.", "warning", MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    // Only a granted check updates the remembered level and the setting; an unticked box turns
    // remembering off.
    m_level = level;
    m_settings->SetDWord("DontBotherMe", dontAsk ? 1 : 0, 0);
    return TRUE;
}

BOOL CRightsGate::RunLoginDialog(HWND owner, std::string& userId, std::string& password, BOOL& dontAsk,
                                 BOOL fixedUser) {
    // The login dialog has its own scope, so it is destroyed before any reset dialog opens; its
    // values are copied out whatever the result.
    int result = 0;
    {
        CSettingLogin login(Parent(owner), QString::fromStdString(userId), fixedUser != FALSE);
        result = login.exec();
        userId = login.UserId().toStdString();
        password = login.Password().toStdString();
        dontAsk = login.DontAsk() ? TRUE : FALSE;
    }
    if (result == QDialog::Accepted)
        return TRUE;
    if (result != CSettingLogin::kForgotPassword)
        return FALSE;

    std::string question, answer;
    // The reset always works on the question and answer of kPanelUser, whatever ID was typed;
    // CForgotPassword gets the expected answer to compare with.
    GetAccountQuestion(kPanelUser, question, answer);
    CForgotPassword forgot(Parent(owner), owner);
    forgot.m_question = QString::fromStdString(question);
    forgot.m_expectedAnswer = QString::fromStdString(answer);
    if (forgot.exec() != QDialog::Accepted)
        return FALSE;
    CCreateUserAccount account(Parent(owner), owner);
    account.m_userId = kPanelUser;
    account.m_question = QString::fromStdString(question);
    account.m_answer = QString::fromStdString(answer);
    if (account.exec() != QDialog::Accepted)
        return FALSE;
    const std::string newPassword = account.m_password.toStdString();
    // The account is rewritten in the "tune" group; if the write fails, the login is refused.
    if (SaveAccount(account.m_userId.toStdString(), newPassword, account.m_question.toStdString(),
                    account.m_answer.toStdString(), "tune") != 0) {
        platform::MessageBox(owner, "Failed to modify user account", "error", MB_OK | MB_ICONERROR);
        return FALSE;
    }
    userId = account.m_userId.toStdString();
    password = newPassword;
    // This tells OnChangePassword that the password was just chosen, so it does not ask for it a
    // second time.
    m_passwordReset = TRUE;
    return TRUE;
}

BOOL CRightsGate::EnsureFirstAccount() {
    if (AccountExists(kPanelUser))
        return TRUE;
    CCreateUserAccount account(Parent(m_window), m_window);
    account.m_userId = kPanelUser;
    if (account.exec() != QDialog::Accepted)
        return FALSE;
    return SaveAccount(kPanelUser, account.m_password.toStdString(), account.m_question.toStdString(),
                       account.m_answer.toStdString(), "tune") == 0
               ? TRUE
               : FALSE;
}

LRESULT CRightsGate::OnRightsRequest(WPARAM wParam, LPARAM lParam) {
    // Only 102 ("track") and 101 ("tune") are handled; any other value returns without setting
    // either event.
    if (wParam != 101 && wParam != 102)
        return 0;
    // The gate's dialogs run the event loop, so a request can arrive in the middle of a login; it
    // waits in m_waiting instead of opening a second one.
    if (m_openGates > 0) {
        m_waiting.emplace_back(wParam, lParam);
        return 0;
    }
    // lParam carries the requesting window, which becomes the dialogs' owner; each handled request
    // sets exactly one of the two events.
    const BOOL granted = CheckRights(static_cast<HWND>(lParam), wParam == 102 ? "track" : "tune");
    (granted ? m_granted : m_refused).Set();
    return 0;
}

void CRightsGate::OnChangePassword() {
    // The flag is cleared first, so a reset from an earlier call cannot skip this one.
    m_passwordReset = FALSE;
    if (!CheckRights(m_window, nullptr) || m_passwordReset)
        return;
    std::string question, answer;
    GetAccountQuestion(kPanelUser, question, answer);
    CCreateUserAccount account(Parent(m_window), m_window);
    account.m_userId = kPanelUser;
    account.m_question = QString::fromStdString(question);
    account.m_answer = QString::fromStdString(answer);
    if (account.exec() != QDialog::Accepted)
        return;
    if (SaveAccount(account.m_userId.toStdString(), account.m_password.toStdString(),
                    account.m_question.toStdString(), account.m_answer.toStdString(), "tune") != 0)
        platform::MessageBox(m_window, "Failed to modify user account", "error", MB_OK | MB_ICONERROR);
}

CPropertyPage* CRightsGate::CreateAccountPage() {
    return new CRemoteAccountManagementPage;
}

int CRightsGate::SaveAccount(const std::string& userId, const std::string& password,
                             const std::string& question, const std::string& answer,
                             const std::string& group) {
    std::vector<AccountRecord> records(kMaxAccounts);
    const int count = ParseAccountList(records.data());
    // A negative count is the store's error; it is returned as is, before anything is written.
    if (count < 0)
        return count;
    records.resize(static_cast<std::size_t>(count));
    // Any record with this user ID is removed, and the new values are appended at the end of the
    // list.
    std::erase_if(records, [&](const AccountRecord& r) { return r.UserID == userId; });
    records.push_back({userId, question, answer, group, password});
    return WriteAccountList(records.data(), static_cast<int>(records.size()));
}

BOOL CRightsGate::AccountExists(const std::string& userId) {
    const std::vector<AccountRecord> records = ReadAccounts();
    return std::any_of(records.begin(), records.end(),
                       [&](const AccountRecord& r) { return SameUser(r.UserID, userId); })
               ? TRUE
               : FALSE;
}

BOOL CRightsGate::GetAccountQuestion(const std::string& userId, std::string& question, std::string& answer) {
    for (const AccountRecord& r : ReadAccounts())
        if (SameUser(r.UserID, userId)) {
            question = r.Question;
            answer = r.Answer;
            return TRUE;
        }
    return FALSE;
}
