#pragma once
// The page "Surveillance::Alarms::FTP": whether motion uploads images to an FTP server, the
// account, folder, passive mode, how many images and how they are named, and the least delay
// between two FTP alarms. It checks its input before it is left and before a test upload, which it
// runs at once on the GUI thread (bounded by the senders' time limits).
//
// The password: the settings hold it as the hexadecimal text of its Blowfish form under the user
// name (what the FTP alarm reads), and the settings tree seals that value in the store. The page
// shows it masked and logs it nowhere.

#include "settings/SettingsTreePropPage.h"

#include <string>

class CSettings;

class CSettingsSurveillanceAlarmsFTP : public CSettingsTreePropPage {
    Q_OBJECT
public:
    explicit CSettingsSurveillanceAlarmsFTP(ISettingsHost* host);

    BOOL OnInitDialog() override;
    BOOL OnKillActive() override { return CheckInput(); }
    void OnOK() override;

    BOOL CheckInput();
    void OnTest();

    // The stored form of a password under the user name: the Blowfish form's hexadecimal text; empty
    // for an empty password, and for an empty user (no key to encrypt with).
    static std::string EncodePassword(const std::string& password, const std::string& user);
    // The plain text back; false when the text does not decode (not hexadecimal, no user).
    static bool DecodePassword(const std::string& stored, const std::string& user, std::string& password);

private:
    void EnableControls(bool on);

    CSettings* m_section = nullptr;
    // A stored password that did not decode is kept as it is until a password is typed.
    bool m_keepStoredPassword = false;
};
