#pragma once
// The settings sheet's first page: the panel's display, AutoScan, password and full-screen
// switches, each one DWORD of the panel's settings. OK rewrites all nine, saves the settings and
// tells the main window (WM_APP+1 "ShowDateTime", WM_APP+2 "ShowFrame"). The page validates
// nothing: the interval edit is read-only and only its up-down control changes it, within 1..60; a
// stored value outside that range is shown and stored again as it is.

#include "common/PropertyPage.h"

class CSettings;
class QCheckBox;
class QLineEdit;
class QScrollBar;

class CSystemSettingPage : public CPropertyPage {
    Q_OBJECT
public:
    CSystemSettingPage(CSettings* settings, HWND mainWindow, QWidget* parent = nullptr);

    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    CSettings* m_settings;
    HWND m_mainWindow;
    QCheckBox* m_showDateTime = nullptr;
    QCheckBox* m_showFrames = nullptr;
    QCheckBox* m_protectPlayer = nullptr;
    QCheckBox* m_defaultFullScreen = nullptr;
    QCheckBox* m_rotation = nullptr;
    QCheckBox* m_noPassword = nullptr;
    QCheckBox* m_rememberNoPassword = nullptr;
    QLineEdit* m_interval = nullptr;
    QScrollBar* m_upDown = nullptr;
    QCheckBox* m_spanMonitors = nullptr;
};
