#pragma once
// The page "Surveillance::Alarms::E-mail": whether motion sends an e-mail, to whom, through which
// server, with which subject, body and number of images, and the least delay between two e-mail
// alarms. It checks its input before it is left and before a sample message, which it sends at
// once on the GUI thread (bounded by the senders' time limits).

#include "settings/SettingsTreePropPage.h"

class CSettings;

class CSettingsSurveillanceAlarmsEmail : public CSettingsTreePropPage {
    Q_OBJECT
public:
    explicit CSettingsSurveillanceAlarmsEmail(ISettingsHost* host);

    BOOL OnInitDialog() override;
    BOOL OnKillActive() override { return CheckInput(); }
    void OnOK() override;

    // TRUE when the input may be used; otherwise a box, the focus on the control concerned.
    BOOL CheckInput();
    void OnSendSample();

private:
    void EnableControls(bool on);

    CSettings* m_section = nullptr;
};
