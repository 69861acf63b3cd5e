/*
 * Reads and writes the empty layout's type, rows and columns as DWORD settings under Layout.
 * Without settings both calls do nothing, and the defaults (2 by 2, type 0) stay.
 */
#include "panel/EmptyPanelParts.h"

#include "common/Settings.h"

void CEmptyLayout::LoadFromRegistry() {
    if (!m_settings)
        return;
    m_type = static_cast<int>(m_settings->GetDWord("Layout\\Type"));
    m_rows = static_cast<int>(m_settings->GetDWord("Layout\\Rows"));
    m_cols = static_cast<int>(m_settings->GetDWord("Layout\\Cols"));
}

void CEmptyLayout::SaveToRegistry() {
    if (!m_settings)
        return;
    m_settings->SetDWord("Layout\\Type", static_cast<DWORD>(m_type), 0);
    m_settings->SetDWord("Layout\\Rows", static_cast<DWORD>(m_rows), 0);
    m_settings->SetDWord("Layout\\Cols", static_cast<DWORD>(m_cols), 0);
}
