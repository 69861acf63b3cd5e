#pragma once
// CSettingsTreePropPage: the base of every page of the settings sheet. It keeps its own modified
// flag (the sheet's Apply button follows the active page's flag), shows error texts in a balloon at
// a control, and gives the pages what they share: their section of the settings tree, the schedule
// buttons, the alarm delay selector and message boxes. Controls are named "c<id>" by the numbers the
// pages address them by.
//
// The plain pages of this class ("Surveillance", "Hardware", "Surveillance::Alarms") hold no
// setting and show the sheet's empty-page text.

#include "common/PropertyPage.h"
#include "platform/WinTypes.h"
#include "settings/SettingsPageClass.h"

#include <QString>

#include <string>

class CScheduleButtonST;
class CSettings;
class ISettingsHost;
class QCheckBox;
class QComboBox;
class QLayout;
class QWidget;

class CSettingsTreePropPage : public CPropertyPage {
    Q_OBJECT
public:
    CSettingsTreePropPage(const CRuntimeClass* runtimeClass, const QString& caption, ISettingsHost* host);
    ~CSettingsTreePropPage() override;

    const CRuntimeClass* GetRuntimeClass() const { return m_class; }
    ISettingsHost* GetHost() const { return m_host; }

    // The page's own flag, and the sheet's Apply button with it.
    void SetModified(BOOL modified = TRUE);
    BOOL IsModified() const { return m_modified; }

    // Makes this page active and shows html in a balloon at the centre of control; TRUE.
    BOOL ShowErrorBalloon(QWidget* control, const QString& html);
    // The last balloon's text (tests).
    const QString& LastBalloon() const { return m_lastBalloon; }

    // The page's control of that number ("c<id>"), null when it has none.
    template <typename T> T* Control(int id) const { return findChild<T*>(ControlName(id)); }
    static QString ControlName(int id) { return QString("c%1").arg(id); }

    BOOL OnInitDialog() override;

protected:
    // The section of the settings tree by its path, found once in the page's initialisation; null
    // when it is missing (the page then shows its controls unfilled and stores nothing).
    CSettings* FindSection(const std::string& path);
    // Names a control by its number.
    template <typename T> T* Named(T* widget, int id) {
        widget->setObjectName(ControlName(id));
        return widget;
    }
    // A schedule button with its schedule name, message and caption, and the host's scheduler.
    CScheduleButtonST* MakeScheduleButton(int id, const char* name, int message, const char* caption);
    // A message box of the page, owned by its sheet (none outside a sheet), so it shows above it.
    int Box(const std::string& text, const std::string& caption, UINT type);
    void Focus(int id);

    // The alarm delay selector: check box 1518, number list 288 and unit list 1519, in a row
    // followed by the text after them.
    QLayout* MakeDelaySelector(const QString& after);
    void LoadDelay(DWORD enabled, DWORD seconds);
    // The delay to store from the lists as they are selected now (kept when no entry is chosen).
    DWORD StoreDelay(DWORD stored) const;
    BOOL DelayEnabled() const;
    // The number and unit lists' texts ("" when nothing is selected).
    std::string DelayNumberText() const;
    std::string DelayUnitText() const;

private:
    const CRuntimeClass* m_class;
    ISettingsHost* m_host;
    BOOL m_modified = FALSE;
    QString m_lastBalloon;
};

// Shows the wait cursor while it lives.
class CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};

// Reads a number as the pages read texts (atoi: the leading digits, else 0).
int PageNumber(const std::string& text);
