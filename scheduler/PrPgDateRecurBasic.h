#pragma once
// One page of the schedule sheet: edits one schedule through a working copy. Every 500 ms the
// page copies its controls into the copy and marks on its month calendar the days the copy
// covers; a click on a day takes it out of the pattern or adds it. OK copies the working copy
// into the real schedule under the scheduler's lock (and adds a new schedule to the scheduler);
// Cancel drops it; "Delete this Schedule" removes the real schedule at once.
//
// Controls are named "c" + their id. Runs on the GUI thread only; it holds the scheduler's lock
// only while OK copies and adds and while Delete removes.

#include "common/PropertyPage.h"
#include "scheduler/Schedule.h"

#include <QString>

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

class CBCGTimeIntervals;
class CFPSDateTimeCtrl;
class CFPSMiniCalendarCtrl;
class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QTimer;

class CPrPgDateRecurBasic : public CPropertyPage {
    Q_OBJECT
public:
    static constexpr int kTimerId = 1;
    static constexpr int kTimerMs = 500;

    explicit CPrPgDateRecurBasic(QWidget* parent = nullptr);
    ~CPrPgDateRecurBasic() override;

    // The page edits this schedule through a copy of it. A new schedule (isNew) is the page's own
    // until OK hands it to its scheduler; Cancel, Delete or the page's end free it.
    void SetSchedule(CSchedule* schedule, BOOL isNew);
    // Set by the sheet for the pages it creates; the sheet frees every page it holds either way.
    void SetDeleteOnDestroy(int deleteOnDestroy) { m_bDeleteOnDestroy = deleteOnDestroy; }

    // The working copy into the controls, and back.
    void LoadFromSchedule();
    void SaveToSchedule();
    // The days the working copy covers into the preview list; true when they changed.
    bool RefreshPreview();
    // Shows the calendar and the intervals and enables the pattern's controls, or not.
    void EnableControls(BOOL on);

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;
    BOOL OnApply() override;
    void OnOK() override;
    void OnCancel() override;
    // The 500 ms tick: controls into the copy, the covered days again, the calendar redrawn when
    // they changed.
    void OnTimer(int id);
    // A click on the calendar: its selected day leaves the pattern or joins it.
    void OnCalendarClick();

    // What the page shows and holds (for its sheet, the button and tests).
    CSchedule* GetSchedule() const { return m_pRealSchedule; }
    CSchedule* GetWorkingCopy() const { return m_pWorkingCopy.get(); }
    BOOL IsNewSchedule() const { return m_bNewSchedule; }
    // The "%m-%d-%Y" texts of the covered days, in generation order.
    const std::vector<std::string>& GetPreview() const { return m_preview; }
    CFPSMiniCalendarCtrl* GetCalendar() const { return m_calendar; }
    // The control with that id, once the page is built.
    QWidget* Control(int id) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Moves the field values into the controls (save false) or the controls into them (save true).
    void UpdateData(bool save);
    void BuildControls();
    void FillCombos();
    void ShowTypeControls(int type);
    void SelectRadio(int* field, int value);
    void OnDelete();
    void OnClearRemoved();
    void OnClearAdded();
    void OnEnableClicked();
    bool InPreview(const std::string& text) const;
    void SetPreview(std::vector<std::string> texts);
    // Keys a number edit takes: Backspace, Tab and digits.
    static bool NumberKeyPasses(const QKeyEvent& key);

    // The schedule edited and the page's private copy of it.
    CSchedule* m_pRealSchedule = nullptr;
    std::unique_ptr<CSchedule> m_ownedNewSchedule;
    std::unique_ptr<CSchedule> m_pWorkingCopy;
    BOOL m_bNewSchedule = FALSE;
    int m_bDeleteOnDestroy = 0;

    // Field values of the controls.
    int m_nEnabled = 0;
    int m_nType = 0;
    int m_nDailyKind = 0;
    int m_nMonthlyKind = 0;
    int m_nYearlyKind = 0;
    int m_nRangeKind = 0;
    int m_weekdays[7] = {};
    QString m_strEveryNDays = "1";
    QString m_strEveryNWeeks = "1";
    QString m_strMonthlyDay = "1";
    QString m_strEveryNMonths = "1";
    QString m_strEveryNMonthsNth = "1";
    QString m_strEveryNMonthsOffset;
    QString m_strYearlyDay = "1";
    QString m_strOccurrences = "10";
    QString m_strStartDate;
    QString m_strEndDate;

    std::vector<std::string> m_preview;
    mutable std::unordered_set<std::string> m_previewSet;
    mutable bool m_previewSetValid = false;
    std::vector<COleDateTime> m_dates;

    QTimer* m_timer = nullptr;
    QCheckBox* m_enable = nullptr;
    CBCGTimeIntervals* m_intervals = nullptr;
    CFPSDateTimeCtrl* m_startDate = nullptr;
    CFPSDateTimeCtrl* m_endDate = nullptr;
    CFPSMiniCalendarCtrl* m_calendar = nullptr;
    QButtonGroup* m_typeGroup = nullptr;
    QButtonGroup* m_dailyGroup = nullptr;
    QButtonGroup* m_monthlyGroup = nullptr;
    QButtonGroup* m_yearlyGroup = nullptr;
    QButtonGroup* m_rangeGroup = nullptr;
    std::vector<QLineEdit*> m_numberEdits;
};
