#pragma once
// The page "Surveillance::Alarms::Pager": whether motion dials a telephone number, the number
// (commas pause the dialling), and the least delay between two pager alarms. Test dials the number
// at once. The delay is checked in the apply step only: a refused delay stores no pager value.

#include "settings/SettingsTreePropPage.h"

class CSettings;

class CSettingsSurveillanceAlarmsPager : public CSettingsTreePropPage {
    Q_OBJECT
public:
    explicit CSettingsSurveillanceAlarmsPager(ISettingsHost* host);

    BOOL OnInitDialog() override;
    void OnOK() override;

    BOOL CheckInput();
    void OnTest();

private:
    void EnableControls(bool on);

    CSettings* m_section = nullptr;
};
