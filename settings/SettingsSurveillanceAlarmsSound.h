#pragma once
// The page "Surveillance::Alarms::Sound": whether motion plays a sound, and which wave file.
// Browsing for the file does not mark the page modified; the file is stored at OK all the same.

#include "settings/SettingsTreePropPage.h"

class CSettings;

class CSettingsSurveillanceAlarmsSound : public CSettingsTreePropPage {
    Q_OBJECT
public:
    explicit CSettingsSurveillanceAlarmsSound(ISettingsHost* host);

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnBrowse();

private:
    CSettings* m_section = nullptr;
};
