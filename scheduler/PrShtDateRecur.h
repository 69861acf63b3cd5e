#pragma once
// The schedule editor of one schedule name: a sheet of one page per schedule of the name and,
// always last, the "Add Schedule" tab. Selecting that tab creates a new schedule (bound to the
// sheet's window and message) and its page, puts the page in front of the tab and shows it. A new
// schedule reaches the scheduler only through its page's OK.

#include "common/PropertySheet.h"

#include <string>

class CAddNewSchedule;
class CScheduler;

class CPrShtDateRecur : public CPropertySheet {
    Q_OBJECT
public:
    CPrShtDateRecur(const QString& title, QWidget* parent = nullptr, int selectPage = 0);
    ~CPrShtDateRecur() override;

    void SetScheduleName(const std::string& name) { m_strScheduleName = name; }
    const std::string& GetScheduleName() const { return m_strScheduleName; }
    void SetScheduler(CScheduler* scheduler) { m_scheduler = scheduler; }
    CScheduler* GetScheduler() const { return m_scheduler; }
    void SetWindow(HWND window) { m_window = window; }
    HWND GetWindow() const { return m_window; }
    void SetMessage(UINT message) { m_message = message; }
    UINT GetMessage() const { return m_message; }

    // The current "Add Schedule" page (not yet in the sheet until the opener adds it).
    CAddNewSchedule* GetAddPage() const { return m_addPage; }
    // Creates a new schedule and its page in front of the add page and shows it; returns 0.
    LRESULT OnAddSchedule(WPARAM wParam, LPARAM lParam);

protected:
    LRESULT OnSheetMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    std::string m_strScheduleName;
    CAddNewSchedule* m_addPage = nullptr;
    CScheduler* m_scheduler = nullptr;
    HWND m_window = 0;
    UINT m_message = 0;
};
