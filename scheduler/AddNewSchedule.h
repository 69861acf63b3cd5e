#pragma once
// The last tab of the schedule sheet, "Add Schedule": a page without controls. Armed, becoming
// active asks the sheet (once) to create a new schedule and its page in front of it, so the page
// itself is never left showing.

#include "common/PropertyPage.h"

class CAddNewSchedule : public CPropertyPage {
    Q_OBJECT
public:
    // The request the page sends its sheet.
    static constexpr UINT kAddScheduleMessage = 0x8001; // WM_APP + 1

    explicit CAddNewSchedule(QWidget* parent = nullptr);

    void Arm(bool armed = true) { m_armed = armed; }
    bool IsArmed() const { return m_armed; }

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;

private:
    bool m_armed = false;
};
