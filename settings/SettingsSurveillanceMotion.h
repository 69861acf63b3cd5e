#pragma once
// The page "Surveillance::Motion": what the camera does with its video (nothing, colour tracking,
// motion detection, motion detection with tracking) and the threshold above which a change counts
// as motion. Its apply step stores both, puts the threshold in force at once and switches the
// tracking engine on, off or through a restart when the mode's analysis bit asks for it.

#include "settings/SettingsTreePropPage.h"

class CSettings;

class CSettingsSurveillanceMotion : public CSettingsTreePropPage {
    Q_OBJECT
public:
    explicit CSettingsSurveillanceMotion(ISettingsHost* host);

    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    // Checks the button of the mode as the camera runs it (a mode without a button of its own, such
    // as the default 0, shows the one it behaves as) and marks the page modified when the mode
    // differs from the current one.
    void ShowMode(DWORD mode);
    void OnModeClicked(DWORD mode);

    CSettings* m_section = nullptr;
    DWORD m_mode = 0;
};
