/*
 * Shows the modal settings sheet with the system page and any camera and account pages the layout
 * and gate supply, then restarts the auto scan, shows the password prompt and lays out the grid
 * again.
 */
#include "common/PropertySheet.h"
#include "common/Settings.h"
#include "panel/MyFullScreenWindow.h"
#include "panel/SystemSettingPage.h"

void CMyFullScreenWindow::OpenSettingsSheet(int page) {
    {
        CPropertySheet sheet("Settings", this, page);
        sheet.UseTreeNavigation();
        sheet.AddPage(new CSystemSettingPage(m_parts.settings, GetSafeHwnd()));
        if (CPropertyPage* cameras = m_parts.layout->CreateCameraListPage())
            sheet.AddPage(cameras);
        if (CPropertyPage* accounts = m_parts.gate->CreateAccountPage())
            sheet.AddPage(accounts);
        emit settingsSheetShown(&sheet);
        sheet.DoModal();
    }
    StartAutoScan();
    ShowResumePassword();
    Relayout();
}
