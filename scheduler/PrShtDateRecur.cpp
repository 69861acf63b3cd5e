/*
 * Routes the add page's message to OnAddSchedule, which builds a schedule with the sheet's name,
 * window, message and scheduler, gives it to a new page as new, and rebuilds the add tab so it
 * stays last; other messages go to the base sheet.
 */
#include "scheduler/PrShtDateRecur.h"

#include "scheduler/AddNewSchedule.h"
#include "scheduler/PrPgDateRecurBasic.h"
#include "scheduler/Schedule.h"

#include <memory>

CPrShtDateRecur::CPrShtDateRecur(const QString& title, QWidget* parent, int selectPage)
    : CPropertySheet(title, parent, selectPage), m_addPage(new CAddNewSchedule(this)) {
    setObjectName("scheduleSheet");
}

CPrShtDateRecur::~CPrShtDateRecur() = default;

LRESULT CPrShtDateRecur::OnSheetMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == CAddNewSchedule::kAddScheduleMessage)
        return OnAddSchedule(wParam, lParam);
    return CPropertySheet::OnSheetMessage(message, wParam, lParam);
}

LRESULT CPrShtDateRecur::OnAddSchedule(WPARAM, LPARAM) {
    auto schedule = std::make_unique<CSchedule>();
    schedule->SetName(m_strScheduleName);
    schedule->SetWindow(m_window);
    schedule->SetMessage(m_message);
    schedule->SetScheduler(m_scheduler);
    auto* page = new CPrPgDateRecurBasic;
    // The page owns the released schedule from here until OK hands it to the scheduler.
    page->SetSchedule(schedule.release(), TRUE);
    page->SetDeleteOnDestroy(TRUE);

    // A fresh add page replaces the old one, so the new page lands in front of it.
    RemovePage(m_addPage);
    m_addPage = new CAddNewSchedule(this);
    AddPage(page);
    AddPage(m_addPage);
    SetActivePage(page);
    m_addPage->Arm();
    return 0;
}
