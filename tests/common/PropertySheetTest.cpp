/*
 * Tests CPropertySheet through pages that log each callback as "caption:step" into a vector the
 * test owns, so each expectation compares the exact order of init, set, kill, apply and cancel
 * calls. The Sheet helper builds a sheet of numbered pages, and Take hands back and clears the log
 * between steps, so each check sees only the calls of the step before it. Later tests switch the
 * sheet to tree navigation, where "::" in a title nests the page under a node, and compare the
 * tree as indented text or check its width against the longest name.
 */
#include "common/PropertySheet.h"
#include "common/PropertyPage.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// A page that writes each step it runs into a shared log, and can refuse to be left or applied.
class LoggingPage : public CPropertyPage {
public:
    LoggingPage(const QString& name, std::vector<std::string>& log) : CPropertyPage(name), m_log(log) {}

    BOOL OnInitDialog() override { return Log("init"), TRUE; }
    BOOL OnSetActive() override { return Log("set"), TRUE; }
    // The kill step is logged before leave is returned, which is why a refused switch still shows
    // "kill"; leave set to FALSE makes the sheet keep this page active.
    BOOL OnKillActive() override { return Log("kill"), leave; }
    BOOL OnApply() override {
        Log("apply");
        // On refusal the base OnApply is skipped and FALSE goes back to the sheet, which is what
        // keeps the sheet open after OK.
        return apply ? CPropertyPage::OnApply() : FALSE;
    }
    void OnCancel() override { Log("cancel"); }

    // Both flags start TRUE; tests set one to FALSE before the step that should be refused and
    // back afterwards.
    BOOL leave = TRUE;
    BOOL apply = TRUE;

private:
    // Example: page p2 logging its init step adds "p2:init"; the caption names the page because
    // Sheet captions its pages p0, p1 and so on.
    void Log(const char* step) { m_log.push_back(GetCaption().toStdString() + ":" + step); }
    // Held by reference: the vector belongs to whoever built the page and must outlive every call
    // that logs.
    std::vector<std::string>& m_log;
};

// Owns the log, the sheet and raw pointers to its pages; log is declared before sheet, so it is
// constructed first and destroyed after the sheet.
struct Sheet {
    // start picks the page shown first; pages are only added here, and none is built until the
    // sheet is shown.
    explicit Sheet(int pages, int start = 0) : sheet("Sheet", nullptr, start) {
        for (int i = 0; i < pages; ++i) {
            auto* page = new LoggingPage(QString("p%1").arg(i), log);
            sheet.AddPage(page);
            this->pages.push_back(page);
        }
    }
    // Returns everything logged so far and leaves the log empty, so the next expectation sees only
    // the steps that follow.
    std::vector<std::string> Take() { return std::exchange(log, {}); }

    std::vector<std::string> log;
    CPropertySheet sheet;
    // Pointers to the added pages, kept so tests can flip leave and apply on a page by its index.
    std::vector<LoggingPage*> pages;
};

using Log = std::vector<std::string>;

} // namespace

TEST(PropertySheet, PagesAreBuiltWhenFirstShownAndOnlyThoseTakePartInOk) {
    // Start at page 1 of 3: showing builds and activates only p1, and p0 stays unbuilt for the
    // whole test.
    Sheet s(3, 1);
    EXPECT_TRUE(s.log.empty());
    s.sheet.show();
    EXPECT_EQ(s.Take(), (Log{"p1:init", "p1:set"}));
    EXPECT_EQ(s.sheet.GetActiveIndex(), 1);

    // Leaving a page asks it; a refusal keeps it.
    s.pages[1]->leave = FALSE;
    // With p1 refusing, the switch fails after p1's kill step, and p2 is neither built nor
    // activated.
    EXPECT_FALSE(s.sheet.SetActivePage(2));
    EXPECT_EQ(s.Take(), (Log{"p1:kill"}));
    s.pages[1]->leave = TRUE;
    EXPECT_TRUE(s.sheet.SetActivePage(2));
    EXPECT_EQ(s.Take(), (Log{"p1:kill", "p2:init", "p2:set"}));
    // Going back to p1 logs no init, as p1 was built on the first show.
    EXPECT_TRUE(s.sheet.SetActivePage(1));
    EXPECT_EQ(s.Take(), (Log{"p2:kill", "p1:set"}));

    // OK: the active page is left, then every built page applies; a page that refuses keeps the
    // sheet open.
    s.pages[2]->apply = FALSE;
    // p0 was never built, so it is neither left nor applied; p2's refusal makes the sheet activate
    // p2, which is why p1 is left a second time and p2 is set.
    s.sheet.PressOk();
    EXPECT_EQ(s.Take(), (Log{"p1:kill", "p1:apply", "p2:apply", "p1:kill", "p2:set"}));
    EXPECT_TRUE(s.sheet.isVisible());
    s.pages[2]->apply = TRUE;
    // The click takes the same path as PressOk, now starting from p2 as the active page, and with
    // no refusal the dialog is accepted.
    QTest::mouseClick(s.sheet.OkButton(), Qt::LeftButton);
    EXPECT_EQ(s.Take(), (Log{"p2:kill", "p1:apply", "p2:apply"}));
    EXPECT_EQ(s.sheet.result(), QDialog::Accepted);
}

TEST(PropertySheet, CancelReachesBuiltPagesOnly) {
    Sheet s(3);
    s.sheet.show();
    s.Take();
    // Escape rejects the dialog; only p0 was built, so p1 and p2 get no cancel step.
    QTest::keyClick(&s.sheet, Qt::Key_Escape);
    EXPECT_EQ(s.Take(), (Log{"p0:cancel"}));
    EXPECT_EQ(s.sheet.result(), QDialog::Rejected);
}

TEST(PropertySheet, ApplyFollowsTheModifiedPages) {
    Sheet s(2);
    s.sheet.show();
    // Apply starts disabled and turns on as soon as one page reports a change.
    EXPECT_FALSE(s.sheet.ApplyButton()->isEnabled());
    s.pages[0]->SetModified(TRUE);
    EXPECT_TRUE(s.sheet.ApplyButton()->isEnabled());
    s.Take();
    // The click leaves the active page before applying it; p1 was never built and does not appear.
    // Afterwards both the button and the page's modified flag are cleared.
    QTest::mouseClick(s.sheet.ApplyButton(), Qt::LeftButton);
    EXPECT_EQ(s.Take(), (Log{"p0:kill", "p0:apply"}));
    EXPECT_FALSE(s.sheet.ApplyButton()->isEnabled());
    EXPECT_FALSE(s.pages[0]->IsModified());
}

TEST(PropertySheet, RemovingTheActivePageShowsANeighbourAndFreesItLater) {
    Sheet s(3);
    s.sheet.show();
    ASSERT_TRUE(s.sheet.SetActivePage(2));
    s.Take();
    // QPointer turns null once the page object is deleted, which shows when removal actually frees
    // it.
    QPointer<CPropertyPage> removed = s.pages[2];
    // p2 is active yet gets no kill step, and p1, never shown so far, is built and set in its
    // place.
    s.sheet.RemovePage(s.pages[2]);
    // No leave step for a page that goes; the one before it becomes active.
    EXPECT_EQ(s.Take(), (Log{"p1:init", "p1:set"}));
    EXPECT_EQ(s.sheet.GetPageCount(), 2);
    EXPECT_TRUE(removed);
    // Deletion is deferred: the page survives the RemovePage call and is freed only when
    // DeferredDelete events are dispatched.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(removed);

    // The first page gives way to the one after it.
    ASSERT_TRUE(s.sheet.SetActivePage(0));
    s.Take();
    // p1 needs only set, being already built, and titles shift down so that index 0 now reads
    // "p1".
    s.sheet.RemovePage(s.pages[0]);
    EXPECT_EQ(s.Take(), (Log{"p1:set"}));
    EXPECT_EQ(s.sheet.GetActivePage(), s.pages[1]);
    EXPECT_EQ(s.sheet.GetPageTitle(0), "p1");
}

TEST(PropertySheet, SheetMessagesRunAfterTheCallerReturned) {
    struct Recorder : CPropertySheet {
        Recorder() : CPropertySheet("Sheet") {}
        // Records message and wParam of each delivered sheet message, so the test can see when
        // delivery happens.
        LRESULT OnSheetMessage(UINT message, WPARAM wParam, LPARAM) override {
            seen.push_back({message, wParam});
            return 0;
        }
        std::vector<std::pair<UINT, WPARAM>> seen;
    };
    Recorder sheet;
    // Posting only queues the message; it reaches OnSheetMessage when posted events are
    // dispatched, here by sendPostedEvents.
    sheet.PostSheetMessage(0x8001, 7, 0);
    EXPECT_TRUE(sheet.seen.empty());
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(sheet.seen, (std::vector<std::pair<UINT, WPARAM>>{{0x8001u, 7u}}));
}

namespace {

// The tree as indented text: one line per item, two spaces per level, "*" on the selected one.
std::string TreeText(QTreeWidget* tree) {
    std::string text;
    // Recursive walk; "+" marks an item that has children and is collapsed, so a fully expanded
    // tree shows no "+".
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int depth) {
        // Example: C, selected, at depth 2 gives "    C*\n".
        text += std::string(static_cast<std::size_t>(depth) * 2, ' ') + item->text(0).toStdString() +
                (item->isSelected() ? "*" : "") + (item->isExpanded() || item->childCount() == 0 ? "" : "+") +
                "\n";
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i), depth + 1);
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i), 0);
    return text;
}

QTreeWidgetItem* FindItem(QTreeWidget* tree, const QString& name) {
    // Searches every level for an exact text match; with several matches the first one found is
    // taken, and with none the result is nullptr.
    const QList<QTreeWidgetItem*> found = tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.front();
}

} // namespace

namespace {

// A page whose controls need the given width, built when it is first shown.
class WidePage : public CPropertyPage {
public:
    WidePage(const QString& title, int width) : CPropertyPage(title), m_width(width) {}
    // The wide child is made only here, so the page's width is known only once the page is first
    // built, not when it is added.
    BOOL OnInitDialog() override {
        auto* layout = new QHBoxLayout(this);
        auto* wide = new QWidget(this);
        wide->setMinimumWidth(m_width);
        layout->addWidget(wide);
        return TRUE;
    }

private:
    int m_width;
};

} // namespace

TEST(PropertySheet, TheTreeKeepsTheWidthOfItsNamesWhenAWidePageShows) {
    CPropertySheet sheet("Sheet");
    sheet.UseTreeNavigation();
    // Both titles share the "Surveillance" node, so the names appear one level down in the tree.
    sheet.AddPage(new WidePage("Surveillance::Narrow", 100));
    sheet.AddPage(new WidePage("Surveillance::A page with a long name", 900));
    sheet.show();
    QTreeWidget* tree = sheet.Tree();
    // processEvents lets the layouts settle before any width is read.
    QCoreApplication::processEvents();
    const int before = tree->width();
    QFontMetrics metrics(tree->font());
    // The tree must fit its longest name plus one indentation step for that name's level.
    EXPECT_GE(before, metrics.horizontalAdvance("A page with a long name") + tree->indentation());
    sheet.SetActivePage(1);
    QCoreApplication::processEvents();
    // Showing the 900-wide page widens the page, not the navigation tree.
    EXPECT_EQ(tree->width(), before);
    EXPECT_GE(sheet.GetPage(1)->width(), 900);
}

TEST(PropertySheet, TreeNavigationNestsTitlesAndSwitchesPages) {
    std::vector<std::string> log;
    // Start page 2 is "A::B::C", so that item is the selected one once the sheet is shown.
    CPropertySheet sheet("Sheet", nullptr, 2);
    sheet.UseTreeNavigation();
    std::vector<LoggingPage*> pages;
    // "Lone::Leaf" has no page of its own for its node.
    for (const char* title : {"A", "A::B", "A::B::C", "D", "A::E", "Lone::Leaf"}) {
        pages.push_back(new LoggingPage(title, log));
        sheet.AddPage(pages.back());
    }
    sheet.show();
    QTreeWidget* tree = sheet.Tree();
    ASSERT_NE(tree, nullptr);
    // With tree navigation the tab bar stays hidden.
    EXPECT_FALSE(sheet.findChild<QTabBar*>("tabs")->isVisible());
    // Each "::" part becomes a level; "Lone" exists only as the parent of "Lone::Leaf".
    EXPECT_EQ(TreeText(tree), "A\n  B\n    C*\n  E\nD\nLone\n  Leaf\n");
    EXPECT_EQ(sheet.GetPageTitle(2), "A::B::C");

    struct Case {
        const char* click;
        int active;  // the page shown after the click
        bool refuse; // the active page refuses to be left
    };
    const Case cases[] = {
        {"E", 4, false},
        {"B", 1, false},
        {"Lone", 5, false}, // a bare node shows the page beneath it
        {"D", 5, true},     // refused: the selection returns to the active page
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.click);
        // Sets the leave answer of whichever page is active before the click, so the refusing case
        // acts on page 5.
        pages[static_cast<std::size_t>(sheet.GetActiveIndex())]->leave = c.refuse ? FALSE : TRUE;
        QTreeWidgetItem* item = FindItem(tree, c.click);
        ASSERT_NE(item, nullptr);
        // setCurrentItem stands in for a user click on the item.
        tree->setCurrentItem(item);
        EXPECT_EQ(sheet.GetActiveIndex(), c.active);
        const QList<QTreeWidgetItem*> selected = tree->selectedItems();
        ASSERT_EQ(selected.size(), 1);
        // Exactly one item stays selected, and it carries the active page's index in Qt::UserRole,
        // also after a refused switch.
        EXPECT_EQ(selected.front()->data(0, Qt::UserRole).toInt(), c.active);
    }

    // Renaming and removing keep the tree in step; the pages stay where they were.
    pages[5]->leave = TRUE;
    // Renaming to "A::D" moves D under A, ahead of E.
    sheet.SetPageTitle(pages[3], "A::D");
    // Page "A" goes but its node stays, since B, C and E still hang under it; Leaf stays selected
    // because page 5 stays active.
    sheet.RemovePage(pages[0]);
    EXPECT_EQ(TreeText(tree), "A\n  B\n    C\n  D\n  E\nLone\n  Leaf*\n");
    // Clicking D still reaches pages[3], so the page moved in the tree, not in the sheet.
    tree->setCurrentItem(FindItem(tree, "D"));
    EXPECT_EQ(sheet.GetActivePage(), pages[3]);
}
