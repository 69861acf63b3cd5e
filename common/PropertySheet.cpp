/*
 * Keeps the pages in m_pages, with parallel title, icon and tree-item vectors, shown through a
 * stacked widget and picked by a tab bar or, after UseTreeNavigation, a tree. Any user selection
 * goes through SetActivePage, which asks the active page's OnKillActive before Activate builds and
 * shows the new page. SelectTab then brings both controls back in line while m_selecting mutes
 * their signals. Before the first showEvent only the start index is recorded; showEvent builds
 * that page. OK, Apply and Cancel walk a copy of m_pages and touch only built pages, and m_closing
 * stops a second OK or Cancel.
 */
#include "common/PropertySheet.h"

#include "common/PropertyPage.h"

#include <QHBoxLayout>
#include <QLayout>
#include <QMetaObject>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTabBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

// selectPage is stored unchecked; showEvent clamps it into range.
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
    // Apply stays disabled until a page calls SetModified and OnPageModified finds a modified
    // page.
    m_apply->setEnabled(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_apply);
    // The tree and the pages share a widget of their own: a page built later (at its first
    // display) then resizes the sheet, which a nested layout's cached size would not.
    auto* body = new QWidget(this);
    // m_body holds the stack; UseTreeNavigation later inserts the tree to its left.
    m_body = new QHBoxLayout(body);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->addWidget(m_stack, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(body, 1);
    layout->addLayout(buttons);

    // currentChanged also fires on programmatic changes, and OnTabChanged drops those while
    // m_selecting is set.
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
    // Null and duplicate pages are ignored, which keeps the parallel vectors aligned.
    if (!page || GetPageIndex(page) >= 0)
        return;
    page->m_sheet = this;
    m_pages.push_back(page);
    m_titles.push_back(page->GetCaption());
    m_icons.emplace_back();
    m_stack->addWidget(page);
    // Adding the first tab makes it current and emits currentChanged; the guard keeps that from
    // activating, and so building, the page.
    m_selecting = true;
    m_tabs->addTab(page->GetCaption());
    m_selecting = false;
    RebuildTree();
    // Puts the tab back on the active page; before any page is active the index is -1 and nothing
    // changes.
    SelectTab(GetActiveIndex());
}

void CPropertySheet::RemovePage(CPropertyPage* page) {
    const int index = GetPageIndex(page);
    if (index < 0)
        return;
    const bool wasActive = page == m_active;
    m_pages.erase(m_pages.begin() + index);
    m_titles.erase(m_titles.begin() + index);
    m_icons.erase(m_icons.begin() + index);
    m_selecting = true;
    // removeTab can shift the current tab and emit currentChanged, which is muted here.
    m_tabs->removeTab(index);
    m_selecting = false;
    // The tree is rebuilt because the item indices stored in the tree shift with the removal.
    RebuildTree();
    m_stack->removeWidget(page);
    page->hide();
    // Reparenting to the sheet keeps the page owned after it leaves the stack; deleteLater frees
    // it once control returns to the event loop.
    page->setParent(this);
    page->m_sheet = nullptr;
    page->deleteLater();
    // Removing an inactive page only shifts indices, so the controls are reselected.
    if (!wasActive) {
        SelectTab(GetActiveIndex());
        return;
    }
    // With [A,B,C,D], removing active C (index 2) activates B, and removing active A (index 0)
    // activates B, now at index 0. With no pages left, nothing is active.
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
    // Before the first show it only chooses the page to open on: nothing is built for a page the
    // user may never see.
    if (!m_started && !m_active) {
        m_startPage = index;
        SelectTab(index);
        return TRUE;
    }
    if (page == m_active)
        return TRUE;
    // The user's click has already moved the tab or tree, so a refusal puts them back on the page
    // that stays active.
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

void CPropertySheet::UseTreeNavigation() {
    if (m_useTree)
        return;
    m_useTree = true;
    m_tabs->hide();
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName("tree");
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setRootIsDecorated(true);
    // The tree goes in at position 0 with stretch 0, so the stack keeps the spare width.
    m_body->insertWidget(0, m_tree, 0);
    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, &CPropertySheet::OnTreeSelected);
    RebuildTree();
    SelectTab(GetActiveIndex());
}

void CPropertySheet::SetPageTitle(const CPropertyPage* page, const QString& title) {
    const int index = GetPageIndex(page);
    if (index < 0)
        return;
    // The full title is kept here because the tree splits it on "::" while the tab shows it whole.
    m_titles[static_cast<std::size_t>(index)] = title;
    m_tabs->setTabText(index, title);
    RebuildTree();
    SelectTab(GetActiveIndex());
}

QString CPropertySheet::GetPageTitle(int index) const {
    if (index < 0 || index >= GetPageCount())
        return {};
    return m_titles[static_cast<std::size_t>(index)];
}

void CPropertySheet::SetPageIcon(const CPropertyPage* page, const QIcon& icon) {
    const int index = GetPageIndex(page);
    if (index < 0)
        return;
    m_icons[static_cast<std::size_t>(index)] = icon;
    m_tabs->setTabIcon(index, icon);
    // In tab mode m_items is empty; once a tree exists, RebuildTree keeps it parallel to m_pages.
    if (QTreeWidgetItem* item = m_items.empty() ? nullptr : m_items[static_cast<std::size_t>(index)]) {
        item->setIcon(0, icon);
        // An icon widens the item, so the tree is refitted.
        FitTree();
    }
}

// Pages carry their index in the item; nodes without a page carry -1.
void CPropertySheet::RebuildTree() {
    if (!m_tree)
        return;
    // clear() changes the selection and emits itemSelectionChanged, which OnTreeSelected ignores
    // while m_selecting is set.
    m_selecting = true;
    m_tree->clear();
    m_items.assign(m_pages.size(), nullptr);
    for (std::size_t i = 0; i < m_pages.size(); ++i) {
        // A title "A::B" gives the path [A, B]; a title with no "::" is a one-name path.
        const QStringList path = m_titles[i].split("::");
        QTreeWidgetItem* parent = nullptr;
        QTreeWidgetItem* item = nullptr;
        for (const QString& name : path) {
            item = nullptr;
            // An existing child of the same name is reused, so pages sharing a prefix share its
            // node.
            const int count = parent ? parent->childCount() : m_tree->topLevelItemCount();
            for (int c = 0; c < count && !item; ++c) {
                QTreeWidgetItem* child = parent ? parent->child(c) : m_tree->topLevelItem(c);
                if (child->text(0) == name)
                    item = child;
            }
            if (!item) {
                item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
                item->setText(0, name);
                // A new node carries -1 until a page claims it. A page titled "A" after one titled
                // "A::B" claims the existing node A.
                item->setData(0, Qt::UserRole, -1);
            }
            parent = item;
        }
        // A second page of the same path gets an item of its own.
        if (item->data(0, Qt::UserRole).toInt() >= 0) {
            QTreeWidgetItem* above = item->parent();
            item = above ? new QTreeWidgetItem(above) : new QTreeWidgetItem(m_tree);
            item->setText(0, path.back());
        }
        // The item stores the page's index, which OnTreeSelected reads back.
        item->setData(0, Qt::UserRole, static_cast<int>(i));
        item->setIcon(0, m_icons[i]);
        m_items[i] = item;
    }
    m_tree->expandAll();
    m_selecting = false;
    FitTree();
}

void CPropertySheet::FitTree() {
    if (!m_tree)
        return;
    // As wide as its widest name (with its depth and picture) and room for a scroll bar, and no
    // narrower: a wide page makes the sheet grow rather than cut the page names short.
    m_tree->ensurePolished();
    // The cast reaches QAbstractItemView's public sizeHintForColumn; the virtual call still runs
    // the tree's own version.
    const int width = static_cast<const QAbstractItemView*>(m_tree)->sizeHintForColumn(0) +
                      2 * m_tree->frameWidth() + m_tree->verticalScrollBar()->sizeHint().width();
    // The width is set only when it differs, which avoids a needless relayout.
    if (width != m_tree->width() || m_tree->minimumWidth() != width)
        m_tree->setFixedWidth(width);
}

void CPropertySheet::OnTreeSelected() {
    // Programmatic selection changes made by SelectTab or RebuildTree are ignored.
    if (m_selecting)
        return;
    const QList<QTreeWidgetItem*> selected = m_tree->selectedItems();
    if (selected.isEmpty())
        return;
    QTreeWidgetItem* item = selected.front();
    // A node without a page of its own stands for the first page beneath it.
    while (item && item->data(0, Qt::UserRole).toInt() < 0)
        item = item->childCount() > 0 ? item->child(0) : nullptr;
    // A node with no page anywhere beneath it ends with item null and index -1.
    const int index = item ? item->data(0, Qt::UserRole).toInt() : -1;
    // On an empty node or a refused switch, the selection is cleared and moved back onto the
    // active page.
    if (index < 0 || !SetActivePage(index)) {
        m_selecting = true;
        m_tree->clearSelection();
        m_selecting = false;
        SelectTab(GetActiveIndex());
        return;
    }
    OnNavigated();
}

int CPropertySheet::DoModal() {
    // Any result other than Accepted, such as Rejected, maps to kIdCancel.
    return exec() == QDialog::Accepted ? kIdOk : kIdCancel;
}

void CPropertySheet::PostSheetMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // The call is queued with the sheet as its context, so it runs only after the caller returns
    // and never on a destroyed sheet.
    QMetaObject::invokeMethod(
        this, [this, message, wParam, lParam] { OnSheetMessage(message, wParam, lParam); },
        Qt::QueuedConnection);
}

LRESULT CPropertySheet::OnSheetMessage(UINT, WPARAM, LPARAM) {
    return 0;
}

void CPropertySheet::PressOk() {
    // Blocks a second OK while accept is already under way.
    if (m_closing)
        return;
    if (m_active && !m_active->OnKillActive())
        return;
    // A copy is walked because a page's OnApply may call RemovePage.
    const std::vector<CPropertyPage*> pages = m_pages;
    for (CPropertyPage* page : pages) {
        if (page->IsCreated() && !page->OnApply()) {
            // The refusing page is shown, though this may itself be refused by the active page's
            // OnKillActive.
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
    // Set before the pages' OnCancel runs, so a handler that closes the sheet cannot run the
    // cancel loop again.
    m_closing = true;
    const std::vector<CPropertyPage*> pages = m_pages;
    for (CPropertyPage* page : pages)
        if (page->IsCreated())
            page->OnCancel();
    // Calls QDialog::reject directly, because the reject override routes back here and would
    // return on m_closing.
    QDialog::reject();
}

void CPropertySheet::reject() {
    // Escape and closing the window arrive here and take the page-cancel path.
    PressCancel();
}

void CPropertySheet::PressApply() {
    // No m_closing check is needed, since Apply leaves the sheet open.
    if (m_active && !m_active->OnKillActive())
        return;
    const std::vector<CPropertyPage*> pages = m_pages;
    // The first refusal stops the loop: later pages are not applied and Apply stays enabled.
    for (CPropertyPage* page : pages)
        if (page->IsCreated() && !page->OnApply())
            return;
    // Forces Apply off even for a page whose OnApply override does not clear its modified flag.
    m_apply->setEnabled(false);
}

void CPropertySheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only the first show builds anything; hiding and showing again keeps the active page.
    if (m_started)
        return;
    m_started = true;
    FitTree();
    if (!m_active && !m_pages.empty())
        Activate(m_pages[static_cast<std::size_t>(std::clamp(m_startPage, 0, GetPageCount() - 1))]);
}

void CPropertySheet::OnPageModified() {
    // Apply stays on while any page is modified, so one page clearing its flag does not disable it
    // for the others.
    m_apply->setEnabled(std::any_of(m_pages.begin(), m_pages.end(),
                                    [](const CPropertyPage* page) { return page->IsModified() != FALSE; }));
}

void CPropertySheet::OnTabChanged(int index) {
    if (m_selecting)
        return;
    // OnNavigated runs only when the switch was accepted.
    if (SetActivePage(index))
        OnNavigated();
}

void CPropertySheet::Activate(CPropertyPage* page) {
    if (!page->IsCreated()) {
        // Built while hidden, so its controls show with it rather than at the next turn of the
        // event loop.
        page->hide();
        page->Create();
        // The page's layout is activated so its size hint is real before the sheet measures
        // itself.
        if (QLayout* layout = page->layout())
            layout->activate();
        // The sheet grows to the largest page built so far, from sizes taken afresh.
        if (QLayout* sheetLayout = layout()) {
            // invalidate drops the cached size hints so sizeHint accounts for the new page.
            sheetLayout->invalidate();
            sheetLayout->activate();
        }
        // expandedTo only grows the sheet; a smaller page never shrinks it.
        resize(size().expandedTo(sizeHint()));
    }
    // m_active is set before SelectTab so GetActiveIndex already names the new page.
    m_active = page;
    m_stack->setCurrentWidget(page);
    page->show();
    SelectTab(GetActiveIndex());
    // OnSetActive's result is not checked here.
    page->OnSetActive();
}

void CPropertySheet::SelectTab(int index) {
    // With no active page (-1), the controls are left as they are.
    if (index < 0)
        return;
    m_selecting = true;
    // Comparing first avoids a needless currentChanged.
    if (m_tabs->currentIndex() != index)
        m_tabs->setCurrentIndex(index);
    // The bound guards m_items against an index from tab mode or from before a rebuild.
    if (m_tree && static_cast<std::size_t>(index) < m_items.size()) {
        QTreeWidgetItem* item = m_items[static_cast<std::size_t>(index)];
        // Both current and selected are set, so the highlight and keyboard focus item agree.
        if (m_tree->currentItem() != item || !item->isSelected()) {
            m_tree->setCurrentItem(item);
            item->setSelected(true);
        }
    }
    m_selecting = false;
}
