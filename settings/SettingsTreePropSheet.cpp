#include "settings/SettingsTreePropSheet.h"

#include "platform/MessageBox.h"

#include <algorithm>
#include <mutex>

namespace {

std::mutex g_lock;
std::vector<SettingsSheetRequest> g_requests;
int g_answer = IDCANCEL;

} // namespace

CSettingsTreePropSheet::CSettingsTreePropSheet(const std::string& caption, HWND owner, int firstPage,
                                               ISettingsHost* host)
    : m_caption(caption), m_owner(owner), m_host(host), m_firstPage(firstPage) {}

void CSettingsTreePropSheet::AddPage(const CRuntimeClass* page) {
    m_pages.push_back(page);
    if (!m_active && static_cast<int>(m_pages.size()) > m_firstPage)
        m_active = m_pages[static_cast<std::size_t>(m_firstPage)];
}

void CSettingsTreePropSheet::SetActivePage(const CRuntimeClass* page) {
    if (std::find(m_pages.begin(), m_pages.end(), page) != m_pages.end())
        m_active = page;
}

int CSettingsTreePropSheet::DoModal() {
    std::lock_guard guard(g_lock);
    g_requests.push_back({m_caption, m_owner, m_active, m_pages});
    return g_answer;
}

std::vector<SettingsSheetRequest> CSettingsTreePropSheet::Requests() {
    std::lock_guard guard(g_lock);
    return g_requests;
}

void CSettingsTreePropSheet::SetRecordedAnswer(int answer) {
    std::lock_guard guard(g_lock);
    g_answer = answer;
}
