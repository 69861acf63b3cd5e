#pragma once
// A dialog of pages (PropertyPage.h), chosen by a tab bar or a tree, with OK, Cancel and Apply
// (objectNames "c1", "c2" and "c12321"). The sheet holds its pages: a page added is the sheet's, freed when
// it is removed or when the sheet goes. Apply is enabled only while a page marks itself modified.
//
// OK: the active page's OnKillActive, then OnApply of every page that was built, in tab order;
// a page that refuses keeps the sheet open. Cancel (also Escape and closing the window): OnCancel
// of every page that was built. Pages may ask the sheet to do something after their own step has
// returned with PostSheetMessage (the sheet's OnSheetMessage runs from the event loop).

#include "platform/WinTypes.h"

#include <QDialog>
#include <QIcon>
#include <QString>

#include <vector>

class CPropertyPage;
class QHBoxLayout;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QTreeWidget;
class QTreeWidgetItem;

class CPropertySheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int kIdOk = 1;
    static constexpr int kIdCancel = 2;

    // selectPage: the page made active when the sheet is first shown.
    explicit CPropertySheet(const QString& caption, QWidget* parent = nullptr, int selectPage = 0);
    ~CPropertySheet() override;

    // Takes the page over and puts its tab last.
    void AddPage(CPropertyPage* page);
    // Takes the page out and frees it once the event loop runs again (or with the sheet), so a page
    // may remove itself from one of its own handlers. Another page becomes active when it was the
    // active one: the one before it, or the one after the first page.
    void RemovePage(CPropertyPage* page);
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    CPropertyPage* GetPage(int index) const;
    // -1 when the page is not in the sheet.
    int GetPageIndex(const CPropertyPage* page) const;
    CPropertyPage* GetActivePage() const { return m_active; }
    int GetActiveIndex() const { return GetPageIndex(m_active); }
    // The page the sheet opens on (or opened on).
    int GetStartIndex() const { return m_startPage; }
    // Leaves the active page (its OnKillActive may refuse) and shows this one, building it first
    // when needed. FALSE when refused or when the page is not in the sheet. Before the sheet is
    // first shown it chooses the page the sheet opens on, and builds nothing.
    BOOL SetActivePage(int index);
    BOOL SetActivePage(CPropertyPage* page);
    // The page's text in its tab (or its path in the tree).
    void SetPageTitle(const CPropertyPage* page, const QString& title);
    QString GetPageTitle(int index) const;
    // The picture beside the page's tab or tree item.
    void SetPageIcon(const CPropertyPage* page, const QIcon& icon);
    // Before the sheet is first shown: a tree in place of the tab bar. A title "A::B" is item B under
    // node A; nodes are expanded. A page titled "A" is node A itself; a node without a page of its
    // own shows the first page beneath it.
    void UseTreeNavigation();
    bool UsesTreeNavigation() const { return m_useTree; }
    // The tree (null in tab mode).
    QTreeWidget* Tree() const { return m_tree; }

    // Runs the sheet modally: kIdOk or kIdCancel.
    int DoModal();

    // Queues a request to the sheet; OnSheetMessage runs it from the event loop, after the caller
    // has returned. Dropped when the sheet is gone by then.
    void PostSheetMessage(UINT message, WPARAM wParam, LPARAM lParam);

    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }
    QPushButton* ApplyButton() const { return m_apply; }

    // What OK, Cancel and Apply run; public so that a program (or a test) can press them.
    void PressOk();
    void PressCancel();
    virtual void PressApply();

    void reject() override;

protected:
    // The requests of PostSheetMessage; nothing by default.
    virtual LRESULT OnSheetMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // After the user switched pages by the tab bar or the tree; nothing by default.
    virtual void OnNavigated() {}
    void showEvent(QShowEvent* event) override;

private:
    friend class CPropertyPage;
    void OnPageModified();
    void OnTabChanged(int index);
    // Shows the page without asking the active one (it already agreed, or it is gone).
    void Activate(CPropertyPage* page);
    void SelectTab(int index);
    void OnTreeSelected();
    void RebuildTree();
    // Keeps the tree as wide as its names need.
    void FitTree();

    QTabBar* m_tabs = nullptr;
    QTreeWidget* m_tree = nullptr;
    QHBoxLayout* m_body = nullptr;
    // Each page's full title and its tree item (parallel to m_pages).
    std::vector<QString> m_titles;
    std::vector<QIcon> m_icons;
    std::vector<QTreeWidgetItem*> m_items;
    QStackedWidget* m_stack = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_apply = nullptr;
    std::vector<CPropertyPage*> m_pages;
    CPropertyPage* m_active = nullptr;
    int m_startPage = 0;
    bool m_started = false;
    bool m_selecting = false;
    bool m_closing = false;
    bool m_useTree = false;
};
