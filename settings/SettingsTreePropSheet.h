#pragma once
// CSettingsTreePropSheet: the settings sheet, its pages in a tree. The main window builds it with
// the pages, chooses the active page and runs it modally. Until the pages are built, running the
// sheet records the request (caption, owner, active page) and answers IDCANCEL, so the callers'
// paths run and tests can see which page was asked for.

#include "platform/WinTypes.h"
#include "settings/SettingsPageClass.h"

#include <string>
#include <vector>

class ISettingsHost;

// One run of the sheet.
struct SettingsSheetRequest {
    std::string caption;
    HWND owner = 0;
    const CRuntimeClass* activePage = nullptr;
    std::vector<const CRuntimeClass*> pages;
};

class CSettingsTreePropSheet {
public:
    // The host is what the pages call on; it must outlive the sheet.
    CSettingsTreePropSheet(const std::string& caption, HWND owner, int firstPage, ISettingsHost* host);

    void SetEmptyPageText(const std::string& text) { m_emptyPageText = text; }
    void AddPage(const CRuntimeClass* page);
    // A class the sheet does not hold leaves the active page as it is.
    void SetActivePage(const CRuntimeClass* page);
    const CRuntimeClass* GetActivePage() const { return m_active; }
    ISettingsHost* GetHost() const { return m_host; }
    // IDOK when the user confirmed.
    int DoModal();

    // Every run of a sheet in this process, oldest first.
    static std::vector<SettingsSheetRequest> Requests();
    // What the runs answer until the pages are built (IDCANCEL unless a test sets IDOK).
    static void SetRecordedAnswer(int answer);

private:
    std::string m_caption;
    HWND m_owner;
    ISettingsHost* m_host;
    std::string m_emptyPageText;
    std::vector<const CRuntimeClass*> m_pages;
    const CRuntimeClass* m_active = nullptr;
    int m_firstPage;
};
