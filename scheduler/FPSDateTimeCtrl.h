#pragma once
// A date edit that reads free text: when the user leaves it or presses Enter, the text is read
// with COleDateTimeEx::ParseDateTime (relative phrases and holidays included) and, when that gives
// a valid date, written back in the control's format (the short date format by default, with
// English month names so that the text reads back); otherwise the typed text stays. The button at
// its end drops down a calendar whose choice is written the same way.

#include "platform/WinTypes.h"

#include <QLineEdit>
#include <QPointer>

#include <string>

class QCalendarWidget;

class CFPSDateTimeCtrl : public QLineEdit {
    Q_OBJECT
public:
    explicit CFPSDateTimeCtrl(QWidget* parent = nullptr);

    // The flags of the read (VAR_DATEVALUEONLY by default).
    void SetParseFlags(DWORD flags) { m_flags = flags; }
    DWORD GetParseFlags() const { return m_flags; }
    // The format the control writes; empty: the short date format at the time of writing.
    void SetFormat(const std::string& format) { m_format = format; }
    void SetHourMode(int mode) { m_hourMode = mode; }
    void SetPmThreshold(int hour) { m_pmThreshold = hour; }

    // Reads the text and writes a valid date back; TRUE when it did.
    BOOL Reformat();
    // Shows the calendar below the control.
    void DropDown();
    // The calendar while it is shown, else null.
    QCalendarWidget* Calendar() const;

signals:
    // The user chose a day in the calendar (the text already shows it).
    void DatePicked();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::string Format() const;

    DWORD m_flags = 2;
    std::string m_format;
    int m_hourMode = 0;
    int m_pmThreshold = 7;
    QPointer<QCalendarWidget> m_calendar;
};
