#pragma once
// CSettingsTreePropSheet: the settings sheet, its sixteen pages in a tree (captions split at "::",
// every node expanded). The main window builds it, adds the pages by their classes, chooses the
// active page and runs it modally; each page is built the first time it is shown.
//
// Apply applies the active page only: its apply step reads its controls (no leave step and no
// check runs first) and, when it succeeds, clears the page's modified flag and disables Apply.
// Selecting a page in the tree enables Apply exactly when that page is modified. OK is the sheet's
// own: the active page's leave step, then the apply step of every page built in this run.
//
// Every run is recorded (caption, owner, active page, pages). Tests may answer the runs without
// showing the sheet (SetRecordedAnswer) or drive the shown sheet in place of the modal loop
// (SetRunner).

#include "common/PropertySheet.h"
#include "platform/MessageWindow.h"
#include "platform/WinTypes.h"
#include "settings/SettingsPageClass.h"

#include <functional>
#include <string>
#include <vector>

class CSettingsTreePropPage;
class ISettingsHost;

// One run of the sheet.
struct SettingsSheetRequest {
    std::string caption;
    HWND owner = 0;
    const CRuntimeClass* activePage = nullptr;
    std::vector<const CRuntimeClass*> pages;
};

class CSettingsTreePropSheet : public CPropertySheet {
    Q_OBJECT
public:
    // The host is what the pages call on; it must outlive the sheet. owner: a window of this
    // process becomes the sheet's parent; a window of another process (a panel's cell) owns it
    // through the window system.
    CSettingsTreePropSheet(const std::string& caption, HWND owner, int firstPage, ISettingsHost* host);
    ~CSettingsTreePropSheet() override;

    // "%s" stands for the last part of the selected plain page's caption.
    void SetEmptyPageText(const std::string& text) { m_emptyPageText = text; }
    const std::string& GetEmptyPageText() const { return m_emptyPageText; }
    // Adds the next page of that class from the table of pages (caption and icon).
    using CPropertySheet::AddPage;
    void AddPage(const CRuntimeClass* page);
    // Every page of that class becomes the active one in turn (the last wins); a class the sheet
    // does not hold leaves the active page as it is.
    using CPropertySheet::SetActivePage;
    void SetActivePage(const CRuntimeClass* page);
    const CRuntimeClass* GetActivePageClass() const;
    // The first page of that class; null when there is none.
    CSettingsTreePropPage* FindPage(const CRuntimeClass* page) const;
    ISettingsHost* GetHost() const { return m_host; }
    HWND GetOwnerWindow() const { return m_owner; }
    // The sheet's own window id: the pages' message boxes are owned by it, so that they show above
    // the sheet.
    HWND GetSafeHwnd() const { return m_window.Id(); }
    // IDOK when the user confirmed.
    int DoModal();

    // Only the active page, and Apply follows its flag.
    void PressApply() override;

    // Every run of a sheet in this process, oldest first.
    static std::vector<SettingsSheetRequest> Requests();
    // Non-zero: the following runs are recorded and answered with it, and nothing is shown. 0
    // shows the sheet again.
    static void SetRecordedAnswer(int answer);
    // Tests: with a runner, a run shows the sheet and calls the runner in place of the modal loop;
    // the run's answer is the sheet's (Cancel when the runner left it open). Null ends it.
    using Runner = std::function<void(CSettingsTreePropSheet&)>;
    static void SetRunner(Runner runner);

protected:
    void OnNavigated() override;

private:
    HWND m_owner;
    ISettingsHost* m_host;
    std::string m_emptyPageText;
    platform::CMessageWindow m_window;
};
