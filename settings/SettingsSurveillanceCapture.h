#pragma once
// The page "Surveillance::Capture": stillness capture at an interval, motion capture at a frame
// rate, the folders of both archives and of snapshots, and the free-space limit below which the
// oldest recordings go. Every five seconds it shows what the recordings take and what the drive has
// left. Its apply step stores the values, starts or pauses the stillness thread and reopens both
// archives so that new folders take effect.

#include "settings/SettingsTreePropPage.h"

#include <cstdint>
#include <string>

class CSettings;
class QTimer;

class CSettingsSurveillanceCapture : public CSettingsTreePropPage {
    Q_OBJECT
public:
    explicit CSettingsSurveillanceCapture(ISettingsHost* host);

    BOOL OnInitDialog() override;
    BOOL OnKillActive() override;
    // The checks of leaving the page come first, and a refusal stores nothing.
    BOOL OnApply() override;
    void OnOK() override;

    // "free / total MB (p % Free)" in whole MB; the percentage of a drive under 1 MB from its bytes
    // (0 for none).
    static std::string FreeSpaceText(std::uint64_t freeBytes, std::uint64_t totalBytes);
    // Runs what the page's 5 s timer runs.
    void UpdateDiskDisplay();

private:
    // What leaving the page checks: the limit, the interval, and that the stillness and motion
    // folders can be written (frames would be lost there). Shows the refusal; FALSE then.
    BOOL CheckValues();
    void OnCaptureClicked();
    void Pick(int edit, const char* title);

    CSettings* m_section = nullptr;
    QTimer* m_timer = nullptr;
};
