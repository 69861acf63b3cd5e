/*
 * Builds the schedule button's icons, tooltip and editing sheet. Each paint reads every schedule
 * of the button's name under the scheduler's lock to form a Summary, then updates the icon and
 * tooltip only where they differ. A click builds a CPrShtDateRecur with one page per schedule of
 * that name plus the Add Schedule tab, runs it modally, and asks for a repaint so the summary is
 * read again.
 */
#include "scheduler/ScheduleButtonST.h"

#include "scheduler/AddNewSchedule.h"
#include "scheduler/PrPgDateRecurBasic.h"
#include "scheduler/PrShtDateRecur.h"
#include "scheduler/ScheduleHost.h"
#include "scheduler/Scheduler.h"

#include <QPainter>
#include <QPixmap>

#include <cstdio>
#include <mutex>

namespace {

QPixmap DrawIcon(int id) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    // Only the all-disabled icon gets the dark red face; the other two share the grey face.
    const QColor face = id == CScheduleButtonST::kIconAllDisabled ? QColor(128, 0, 0) : QColor(192, 192, 192);
    painter.fillRect(QRect(1, 1, 14, 14), face);
    painter.fillRect(QRect(1, 1, 14, 4), QColor(0, 0, 128));
    painter.setPen(QColor(64, 64, 64));
    painter.drawRect(QRect(1, 1, 13, 13));
    for (int x = 3; x < 15; x += 3)
        painter.drawLine(x, 5, x, 14);
    for (int y = 8; y < 15; y += 3)
        painter.drawLine(1, y, 14, y);
    // The red day outlines appear only on the icon for enabled schedules.
    if (id == CScheduleButtonST::kIconEnabled) {
        painter.setPen(QColor(192, 0, 0));
        painter.drawRect(QRect(3, 5, 3, 3));
        painter.drawRect(QRect(9, 8, 3, 3));
        painter.drawRect(QRect(6, 11, 3, 3));
    }
    return pixmap;
}

} // namespace

CScheduleButtonST::CScheduleButtonST(QWidget* parent) : QPushButton(parent) {
    ShowIcon(kIconNoSchedule);
    connect(this, &QPushButton::clicked, this, &CScheduleButtonST::OnClicked);
}

CScheduleButtonST::~CScheduleButtonST() = default;

QIcon CScheduleButtonST::ScheduleIcon(int id) {
    return QIcon(DrawIcon(id));
}

CScheduleButtonST::Summary CScheduleButtonST::SummaryOf(const CScheduler& scheduler,
                                                        const std::string& name) {
    int defined = 0, enabled = 0;
    bool now = false;
    {
        std::lock_guard lock(scheduler.Lock());
        // GetAt returns null past the end, which ends the loop; the lock is held across the whole
        // walk so the list cannot change between reads.
        for (int i = 0; const CSchedule* s = scheduler.GetAt(i); ++i) {
            if (s->GetName() != name)
                continue;
            ++defined;
            if (s->IsEnabled()) {
                ++enabled;
                // Only enabled schedules are asked about the time; once one is in its pattern, the
                // others are not asked.
                now = now || s->IsInScheduleNow();
            }
        }
    }
    Summary summary;
    if (defined == 0) {
        summary.text = "No schedules defined, service is ON all day.";
        return summary;
    }
    char text[160];
    // For example, "2 schedules defined" followed by ", 1 schedule enabled, current time IS in
    // schedule."
    std::snprintf(text, sizeof text, "%d schedule%s defined", defined, defined == 1 ? "" : "s");
    summary.text = text;
    if (enabled > 0) {
        summary.icon = kIconEnabled;
        std::snprintf(text, sizeof text, ", %d schedule%s enabled, current time %s in schedule.", enabled,
                      enabled == 1 ? "" : "s", now ? "IS" : "IS NOT");
    } else {
        summary.icon = kIconAllDisabled;
        std::snprintf(text, sizeof text, ", service is ON all day.");
    }
    summary.text += text;
    return summary;
}

void CScheduleButtonST::ShowIcon(int id) {
    // Skips redrawing an unchanged icon; m_nIconId starts at 0, so the constructor's first call
    // always sets one.
    if (id == m_nIconId)
        return;
    m_nIconId = id;
    setIcon(ScheduleIcon(id));
}

void CScheduleButtonST::RefreshSummary() {
    CScheduler* scheduler = m_host ? m_host->GetScheduler() : nullptr;
    Summary summary;
    if (scheduler)
        summary = SummaryOf(*scheduler, m_strScheduleName);
    else
        summary.text = "No schedules defined, service is ON all day.";
    ShowIcon(summary.icon);
    const QString tip = QString::fromStdString(summary.text);
    // Setting the tooltip only on a change keeps each paint from re-applying the same text.
    if (toolTip() != tip)
        setToolTip(tip);
}

void CScheduleButtonST::paintEvent(QPaintEvent* event) {
    // The summary is refreshed before the button is drawn, so each repaint reflects the
    // scheduler's list as it is now.
    RefreshSummary();
    QPushButton::paintEvent(event);
}

std::unique_ptr<CPrShtDateRecur> CScheduleButtonST::CreateSheet() {
    CScheduler* scheduler = m_host ? m_host->GetScheduler() : nullptr;
    if (!scheduler)
        return nullptr;
    const QString title = QString::fromStdString("Specify when " + m_strCaption + " is ON");
    auto sheet = std::make_unique<CPrShtDateRecur>(title, parentWidget(), 0);
    sheet->SetScheduleName(m_strScheduleName);
    sheet->SetScheduler(scheduler);
    sheet->SetWindow(m_host->GetMainWindow());
    sheet->SetMessage(static_cast<UINT>(m_nMessage));
    {
        // Each page copies its schedule now; the tick must not change one meanwhile.
        std::lock_guard lock(scheduler->Lock());
        for (int i = 0; CSchedule* s = scheduler->GetAt(i); ++i) {
            if (s->GetName() != m_strScheduleName)
                continue;
            // Each schedule edited on a page carries this scheduler.
            s->SetScheduler(scheduler);
            auto* page = new CPrPgDateRecurBasic;
            page->SetSchedule(s, FALSE);
            sheet->AddPage(page);
        }
    }
    // The Add Schedule page is armed and added after all the schedule pages, so it is always the
    // last tab.
    sheet->GetAddPage()->Arm();
    sheet->AddPage(sheet->GetAddPage());
    return sheet;
}

void CScheduleButtonST::OnClicked() {
    // The sheet is destroyed when DoModal returns, together with its pages.
    if (std::unique_ptr<CPrShtDateRecur> sheet = CreateSheet())
        sheet->DoModal();
    // The repaint this requests runs RefreshSummary, so changes made in the sheet show in the icon
    // and tooltip.
    update();
}
