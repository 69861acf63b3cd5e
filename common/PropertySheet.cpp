#include "common/PropertySheet.h"

#include "common/PropertyPage.h"

#include <QHBoxLayout>
#include <QLayout>
#include <QMetaObject>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>

CPropertySheet::CPropertySheet(const QString& caption, QWidget* parent, int selectPage)
    : QDialog(parent), m_startPage(selectPage) {
    setWindowTitle(caption);
    m_tabs = new QTabBar(this);
    m_tabs->setObjectName("tabs");
    m_tabs->setExpanding(false);
    m_stack = new QStackedWidget(this);
    m_ok = new QPushButton(tr("OK"), this);
    m_ok->setObjectName("c1");
    m_ok->setDefault(true);
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setObjectName("c2");
    m_apply = new QPushButton(tr("Apply"), this);
    m_apply->setObjectName("c12321");
    m_apply->setEnabled(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_apply);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(m_stack, 1);
    layout->addLayout(buttons);

    connect(m_tabs, &QTabBar::currentChanged, this, &CPropertySheet::OnTabChanged);
    connect(m_ok, &QPushButton::clicked, this, &CPropertySheet::PressOk);
    connect(m_cancel, &QPushButton::clicked, this, &CPropertySheet::PressCancel);
    connect(m_apply, &QPushButton::clicked, this, &CPropertySheet::PressApply);
}

CPropertySheet::~CPropertySheet() {
    // The pages go with the stack; none may call back into a sheet that is half gone.
    for (CPropertyPage* page : m_pages)
        page->m_sheet = nullptr;
}

void CPropertySheet::AddPage(CPropertyPage* page) {
    if (!page || GetPageIndex(page) >= 0)
        return;
    page->m_sheet = this;
    m_pages.push_back(page);
    m_stack->addWidget(page);
    m_selecting = true;
    m_tabs->addTab(page->GetCaption());
    m_selecting = false;
    SelectTab(GetActiveIndex());
}

void CPropertySheet::RemovePage(CPropertyPage* page) {
    const int index = GetPageIndex(page);
    if (index < 0)
        return;
    const bool wasActive = page == m_active;
    m_pages.erase(m_pages.begin() + index);
    m_selecting = true;
    m_tabs->removeTab(index);
    m_selecting = false;
    m_stack->removeWidget(page);
    page->hide();
    page->setParent(this);
    page->m_sheet = nullptr;
    page->deleteLater();
    if (!wasActive) {
        SelectTab(GetActiveIndex());
        return;
    }
    m_active = nullptr;
    if (!m_pages.empty())
        Activate(m_pages[static_cast<std::size_t>(index > 0 ? index - 1 : 0)]);
}

CPropertyPage* CPropertySheet::GetPage(int index) const {
    if (index < 0 || index >= GetPageCount())
        return nullptr;
    return m_pages[static_cast<std::size_t>(index)];
}

int CPropertySheet::GetPageIndex(const CPropertyPage* page) const {
    const auto found = std::find(m_pages.begin(), m_pages.end(), page);
    return found == m_pages.end() ? -1 : static_cast<int>(found - m_pages.begin());
}

BOOL CPropertySheet::SetActivePage(int index) {
    CPropertyPage* page = GetPage(index);
    if (!page)
        return FALSE;
    if (page == m_active)
        return TRUE;
    if (m_active && !m_active->OnKillActive()) {
        SelectTab(GetActiveIndex());
        return FALSE;
    }
    Activate(page);
    return TRUE;
}

BOOL CPropertySheet::SetActivePage(CPropertyPage* page) {
    return SetActivePage(GetPageIndex(page));
}

void CPropertySheet::UseTreeNavigation() { m_useTree = true; }

void CPropertySheet::SetPageTitle(const CPropertyPage* page, const QString& title) {
    const int index = GetPageIndex(page);
    if (index >= 0)
        m_tabs->setTabText(index, title);
}

QString CPropertySheet::GetPageTitle(int index) const {
    return m_tabs->tabText(index);
}

int CPropertySheet::DoModal() {
    return exec() == QDialog::Accepted ? kIdOk : kIdCancel;
}

void CPropertySheet::PostSheetMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    QMetaObject::invokeMethod(
        this, [this, message, wParam, lParam] { OnSheetMessage(message, wParam, lParam); },
        Qt::QueuedConnection);
}

LRESULT CPropertySheet::OnSheetMessage(UINT, WPARAM, LPARAM) {
    return 0;
}

void CPropertySheet::PressOk() {
    if (m_closing)
        return;
    if (m_active && !m_active->OnKillActive())
        return;
    const std::vector<CPropertyPage*> pages = m_pages;
    for (CPropertyPage* page : pages) {
        if (page->IsCreated() && !page->OnApply()) {
            SetActivePage(page);
            return;
        }
    }
    m_closing = true;
    accept();
}

void CPropertySheet::PressCancel() {
    if (m_closing)
        return;
    m_closing = true;
    const std::vector<CPropertyPage*> pages = m_pages;
    for (CPropertyPage* page : pages)
        if (page->IsCreated())
            page->OnCancel();
    QDialog::reject();
}

void CPropertySheet::reject() {
    PressCancel();
}

void CPropertySheet::PressApply() {
    if (m_active && !m_active->OnKillActive())
        return;
    const std::vector<CPropertyPage*> pages = m_pages;
    for (CPropertyPage* page : pages)
        if (page->IsCreated() && !page->OnApply())
            return;
    m_apply->setEnabled(false);
}

void CPropertySheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    if (!m_active && !m_pages.empty())
        Activate(m_pages[static_cast<std::size_t>(std::clamp(m_startPage, 0, GetPageCount() - 1))]);
}

void CPropertySheet::OnPageModified() {
    m_apply->setEnabled(std::any_of(m_pages.begin(), m_pages.end(),
                                    [](const CPropertyPage* page) { return page->IsModified() != FALSE; }));
}

void CPropertySheet::OnTabChanged(int index) {
    if (m_selecting)
        return;
    SetActivePage(index);
}

void CPropertySheet::Activate(CPropertyPage* page) {
    if (!page->IsCreated()) {
        // Built while hidden, so its controls show with it rather than at the next turn of the
        // event loop.
        page->hide();
        page->Create();
        if (QLayout* layout = page->layout())
            layout->activate();
        // The sheet grows to the largest page built so far.
        resize(size().expandedTo(sizeHint()));
    }
    m_active = page;
    m_stack->setCurrentWidget(page);
    page->show();
    SelectTab(GetActiveIndex());
    page->OnSetActive();
}

void CPropertySheet::SelectTab(int index) {
    if (index < 0 || m_tabs->currentIndex() == index)
        return;
    m_selecting = true;
    m_tabs->setCurrentIndex(index);
    m_selecting = false;
}
