/*
 * Builds the free-text date edit on QLineEdit: a trailing arrow action opens a calendar popup, and
 * each finished edit calls Reformat. Reformat and DropDown both parse the text with m_flags, but
 * only Reformat applies the hour mode and PM threshold. The calendar's pick is written back in the
 * same Format() text as a reformatted entry.
 */
#include "scheduler/FPSDateTimeCtrl.h"

#include "scheduler/OleDateTimeEx.h"

#include <QAction>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QStyle>

CFPSDateTimeCtrl::CFPSDateTimeCtrl(QWidget* parent) : QLineEdit(parent) {
    QAction* drop = addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    drop->setObjectName("dropDown");
    connect(drop, &QAction::triggered, this, &CFPSDateTimeCtrl::DropDown);
    // Leaving the control and pressing Enter both end in editingFinished, so either one reformats
    // the text.
    connect(this, &QLineEdit::editingFinished, this, [this] { Reformat(); });
}

std::string CFPSDateTimeCtrl::Format() const {
    return m_format.empty() ? COleDateTimeEx::GetShortDateFormat() : m_format;
}

BOOL CFPSDateTimeCtrl::Reformat() {
    COleDateTimeEx value;
    value.SetHourMode(m_hourMode);
    value.SetPmThreshold(m_pmThreshold);
    const std::string typed = text().toStdString();
    // A phrase understood without a real date ("NEXT YEAR" on 29 February) keeps the text too.
    if (!value.ParseDateTime(typed.c_str(), m_flags, LOCALE_USER_DEFAULT) || !value.IsValid())
        return FALSE;
    setText(QString::fromStdString(value.FormatInvariant(Format().c_str())));
    return TRUE;
}

QCalendarWidget* CFPSDateTimeCtrl::Calendar() const {
    return m_calendar.data();
}

void CFPSDateTimeCtrl::DropDown() {
    // One popup at a time: the QPointer turns null once the popup closes and deletes itself, so
    // the next press builds a fresh one.
    if (m_calendar)
        return;
    m_calendar = new QCalendarWidget(this);
    m_calendar->setObjectName("calendar");
    m_calendar->setWindowFlags(Qt::Popup);
    m_calendar->setAttribute(Qt::WA_DeleteOnClose);
    COleDateTimeEx shown;
    const std::string typed = text().toStdString();
    // Unreadable or invalid text opens the calendar on today.
    if (!shown.ParseDateTime(typed.c_str(), m_flags, LOCALE_USER_DEFAULT) || !shown.IsValid())
        shown.SetValue(COleDateTime::GetCurrentTime());
    m_calendar->setSelectedDate(QDate(shown.GetYear(), shown.GetMonth(), shown.GetDay()));
    connect(m_calendar, &QCalendarWidget::clicked, this, [this](QDate date) {
        const COleDateTime chosen(date.year(), date.month(), date.day(), 0, 0, 0);
        setText(QString::fromStdString(chosen.FormatInvariant(Format().c_str())));
        // setText does not emit textEdited, so it is sent here for listeners that watch user
        // edits.
        emit textEdited(text());
        emit DatePicked();
        m_calendar->close();
    });
    m_calendar->move(mapToGlobal(QPoint(0, height())));
    m_calendar->show();
}

void CFPSDateTimeCtrl::keyPressEvent(QKeyEvent* event) {
    QLineEdit::keyPressEvent(event);
    // Enter reads the text here; it does not press the dialog's default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        event->accept();
}
