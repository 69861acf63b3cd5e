/*
 * Default page steps that accept everything. The modified flag is relayed to the owning sheet,
 * which recomputes Apply, and Create guards OnInitDialog so it runs at most once per page.
 */
#include "common/PropertyPage.h"

#include "common/PropertySheet.h"

CPropertyPage::CPropertyPage(const QString& caption, QWidget* parent) : QWidget(parent), m_caption(caption) {}

CPropertyPage::~CPropertyPage() = default;

void CPropertyPage::SetModified(BOOL modified) {
    // The flag is normalised to TRUE or FALSE before the sheet tests it.
    m_modified = modified ? TRUE : FALSE;
    // A page not yet added keeps only the flag; the sheet reads it once the page joins.
    if (m_sheet)
        m_sheet->OnPageModified();
}

BOOL CPropertyPage::OnInitDialog() {
    return TRUE;
}

BOOL CPropertyPage::OnSetActive() {
    return TRUE;
}

BOOL CPropertyPage::OnKillActive() {
    return TRUE;
}

BOOL CPropertyPage::OnApply() {
    OnOK();
    return TRUE;
}

void CPropertyPage::OnOK() {
    SetModified(FALSE);
}

void CPropertyPage::OnCancel() {}

void CPropertyPage::Create() {
    if (m_created)
        return;
    // m_created is set first, so IsCreated is already true inside OnInitDialog and a nested Create
    // returns early.
    m_created = true;
    OnInitDialog();
}
