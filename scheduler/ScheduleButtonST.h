#pragma once
// The schedule button of a settings page. Its icon and tooltip sum up the schedules of its name
// (none; some, all disabled; some enabled, with whether the time now is in one); a click opens
// the schedule sheet for the name ("Specify when <caption> is ON") with one page per schedule and
// the "Add Schedule" tab. The program hands the button its IScheduleHost, which gives the
// scheduler and the window new schedules report to.

#include "platform/WinTypes.h"

#include <QIcon>
#include <QPushButton>

#include <memory>
#include <string>

class CPrShtDateRecur;
class CScheduler;
class IScheduleHost;

class CScheduleButtonST : public QPushButton {
    Q_OBJECT
public:
    // The icons: a month grid with a grey face (no schedule), a red face (schedules, none
    // enabled) and a grey face with days outlined in red (some enabled).
    static constexpr int kIconNoSchedule = 982;
    static constexpr int kIconAllDisabled = 983;
    static constexpr int kIconEnabled = 984;

    struct Summary {
        int icon = kIconNoSchedule;
        std::string text;
    };

    explicit CScheduleButtonST(QWidget* parent = nullptr);
    ~CScheduleButtonST() override;

    void SetScheduleName(const std::string& name) { m_strScheduleName = name; }
    const std::string& GetScheduleName() const { return m_strScheduleName; }
    void SetScheduleCaption(const std::string& caption) { m_strCaption = caption; }
    const std::string& GetScheduleCaption() const { return m_strCaption; }
    void SetScheduleMessage(int message) { m_nMessage = message; }
    int GetScheduleMessage() const { return m_nMessage; }
    // Without a host the button sums up no schedule and opens nothing.
    void SetScheduleHost(IScheduleHost* host) { m_host = host; }

    // The summary of the schedules of that name, taken under the scheduler's lock.
    static Summary SummaryOf(const CScheduler& scheduler, const std::string& name);
    static QIcon ScheduleIcon(int id);

    // The icon and tooltip of the summary now; every paint runs it first.
    void RefreshSummary();
    int GetIconId() const { return m_nIconId; }
    // The schedule sheet of the name, with a page per schedule and the armed "Add Schedule" tab
    // last, page 0 selected; null without a scheduler.
    std::unique_ptr<CPrShtDateRecur> CreateSheet();
    // Runs that sheet modally; the next paint shows the new summary.
    void OnClicked();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void ShowIcon(int id);

    std::string m_strScheduleName;
    std::string m_strCaption;
    int m_nMessage = 0;
    IScheduleHost* m_host = nullptr;
    int m_nIconId = 0;
};
