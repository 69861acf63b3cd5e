#pragma once
// The page "Surveillance::Guard Tour": whether the head moves when the stillness time-out comes (to
// the next viewpoint or home), at which speed, after how long, and whether a click breaks the
// cycle. It shows the tour's remote and local addresses and opens the local one in the tuner
// window. The speed and time-out are stored as typed (no range check); text that is no integer
// keeps the page when it is left.

#include "settings/SettingsTreePropPage.h"

#include <string>

class CSettings;

class CSettingsSurveillanceGuardTour : public CSettingsTreePropPage {
    Q_OBJECT
public:
    explicit CSettingsSurveillanceGuardTour(ISettingsHost* host);

    // The main window's published address, handed in before the sheet runs.
    void SetPublishedAddress(const std::string& address) { m_published = address; }
    const std::string& GetLocalAddress() const { return m_local; }
    const std::string& GetRemoteAddress() const { return m_remote; }

    BOOL OnInitDialog() override;
    BOOL OnKillActive() override;
    void OnOK() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildAddresses();
    void EnableControls(bool on);

    CSettings* m_section = nullptr;
    std::string m_published;
    std::string m_local;
    std::string m_remote;
    std::string m_motionType = "viewpoint";
};

// Whether text is a whole number as the dialog's data exchange reads it (blanks around it, a sign).
bool IsIntegerText(const std::string& text);
