#pragma once
// CRightsGate: the one gate of the panel's protected actions and of the rights requests that hosted
// cameras and players send through a camera cell. It compares the level of the group an action needs
// with the level of a logged-in account of the account store, asks for a login when needed, and can
// remember a login ("DontBotherMe"). It keeps the panel's own account ("gridvue", the only one that
// grants level 4 through the login dialog) and answers rights requests by setting one of the two
// named manual-reset events (common/RightsRequest.h); the requester resets what it saw, never the
// panel. The requesters hold "Corvanta Rights Request" while they wait; the events carry no request
// of their own, and the panel makes no attempt to separate them.
//
// A rights request (WM_APP+9) that comes while a gate is open (its dialogs run the event loop) waits
// until that gate is closed, then is posted again: logins never nest.
//
// Changes of an account are one write of the whole list (remote/AccountStore.h): a failed write
// keeps the old account.
//
// Runs on the GUI thread only. Waits: the dialogs wait for the user (modal loops).

#include "panel/PanelInterfaces.h"
#include "platform/NamedEvent.h"

#include <deque>
#include <string>
#include <utility>

class CSettings;
class QWidget;

// "tune" 4, "track" 3, "move" 2, "see" 1, anything else (letter case counts) 0.
int LevelOfGroup(const std::string& group);
// The group of a level 1..4; "tune" for anything else.
const char* GroupOfLevel(int level);

class CRightsGate : public IRightsGate {
public:
    static constexpr const char* kPanelUser = "gridvue";

    // settings: the panel's ("DontBotherMe").
    explicit CRightsGate(CSettings* settings);
    ~CRightsGate() override;

    void OnWindowCreated(HWND window) override;
    void OnWindowDestroyed() override;
    // group: the level needed (a group's LevelOfGroup), kNoGroup for "tune". Owner: the main window.
    BOOL CheckRights(int group) override;
    // The gate with its owner window and the group's name (null: "tune").
    BOOL CheckRights(HWND owner, const char* group);
    // The login dialog: FALSE on Cancel or a failed password reset; the user ID, password and the
    // don't-ask box are returned in any case.
    BOOL RunLoginDialog(HWND owner, std::string& userId, std::string& password, BOOL& dontAsk,
                        BOOL fixedUser);
    BOOL EnsureFirstAccount() override;
    int GetRememberedLevel() const override { return m_level; }
    void SetRememberedLevel(int level) override { m_level = level; }
    LRESULT OnRightsRequest(WPARAM wParam, LPARAM lParam) override;
    void OnChangePassword() override;
    CPropertyPage* CreateAccountPage() override;

    // The account with this user ID gets these values, or is added: 0, or the store's code (the old
    // account stays).
    static int SaveAccount(const std::string& userId, const std::string& password,
                           const std::string& question, const std::string& answer, const std::string& group);
    // User IDs compared without regard to case.
    static BOOL AccountExists(const std::string& userId);
    static BOOL GetAccountQuestion(const std::string& userId, std::string& question, std::string& answer);

    BOOL PasswordReset() const { return m_passwordReset; }
    // Rights requests waiting for the open gate.
    std::size_t WaitingRequests() const { return m_waiting.size(); }

private:
    QWidget* Parent(HWND owner) const;

    CSettings* m_settings;
    HWND m_window = 0;
    int m_level = 0;
    BOOL m_passwordReset = FALSE;
    int m_openGates = 0;
    std::deque<std::pair<WPARAM, LPARAM>> m_waiting;
    platform::CNamedEvent m_granted;
    platform::CNamedEvent m_refused;
};
