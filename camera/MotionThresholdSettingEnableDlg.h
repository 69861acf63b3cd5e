#pragma once
// CMotionThresholdSettingEnableDlg: the modeless hint shown while the user drags the motion
// threshold slider. "Done" or closing it posts "CLOSE_MTSED" to the owner, once; the owner ends it.

#include "platform/WinTypes.h"

#include <QDialog>

class CMotionThresholdSettingEnableDlg : public QDialog {
    Q_OBJECT
public:
    explicit CMotionThresholdSettingEnableDlg(QWidget* parent = nullptr);
    void SetOwner(HWND owner) { m_owner = owner; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void PostClose();

    HWND m_owner = 0;
    BOOL m_posted = FALSE;
};
