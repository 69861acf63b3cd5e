/*
 * When armed, the page posts the add-schedule request to its sheet on its next activation, then
 * disarms itself, so the request goes once per Arm.
 */
#include "scheduler/AddNewSchedule.h"

#include "common/PropertySheet.h"

CAddNewSchedule::CAddNewSchedule(QWidget* parent) : CPropertyPage(tr("Add Schedule"), parent) {
    setObjectName("addSchedule");
}

BOOL CAddNewSchedule::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    return TRUE;
}

BOOL CAddNewSchedule::OnSetActive() {
    if (m_armed && GetSheet()) {
        GetSheet()->PostSheetMessage(kAddScheduleMessage, 0, 0);
        m_armed = false;
    }
    return CPropertyPage::OnSetActive();
}
