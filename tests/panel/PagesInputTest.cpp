// The settings sheet's pages as a person uses them, on an X server of the test's own: clicks and keys
// go to the sheet's window through the server (tests/support/ScreenInput.h). The AutoScan interval's arrows,
// and the drop-down cells of the camera list and the account page passed by with Tab.
#include "common/PropertySheet.h"
#include "common/Settings.h"
#include "panel/Layout.h"
#include "panel/MyFullScreenWindow.h"
#include "panel/MyGridCtrl.h"
#include "panel/PanelSettings.h"
#include "panel/RLBaseWnd.h"
#include "panel/RVideoListPage.h"
#include "panel/RemoteAccountManagementPage.h"
#include "panel/SystemSettingPage.h"
#include "platform/DataRoot.h"
#include "platform/MessageWindow.h"
#include "remote/AccountStore.h"
#include "tests/panel/PanelTestSupport.h"
#include "tests/panel/PanelWithLayout.h"
#include "tests/support/ScreenInput.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>

#include <X11/keysym.h>

#include <filesystem>
#include <functional>
#include <vector>

using corvanta::test::ScreenInput;

namespace {

// Steps of input, each sent once the program is ready for it. They run from a timer, so they go on
// inside the event loops of menus and dialogs as well; a test runs events until Done().
class InputScript {
public:
    InputScript() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_next < m_steps.size() && m_steps[m_next].ready()) {
                m_steps[m_next].act();
                ++m_next;
            }
        });
    }
    InputScript& Then(std::function<bool()> ready, std::function<void()> act) {
        m_steps.push_back({std::move(ready), std::move(act)});
        return *this;
    }
    void Start() { m_timer.start(20); }
    bool Done() const { return m_next == m_steps.size(); }
    // The step the script waits at, for a failure's message.
    std::size_t Next() const { return m_next; }

private:
    struct Step {
        std::function<bool()> ready;
        std::function<void()> act;
    };
    std::vector<Step> m_steps;
    std::size_t m_next = 0;
    QTimer m_timer;
};

bool Always() {
    return true;
}

// The sheet on the screen and active (its window has the keyboard).
bool ShowSheet(CPropertySheet& sheet) {
    sheet.show();
    sheet.activateWindow();
    return WaitUntil([&] { return sheet.isVisible() && QApplication::activeWindow() == &sheet; });
}

// The editor open in the grid's cell, when it has the focus.
template <typename Editor> Editor* FocusedEditor(CMyGridCtrl* grid) {
    auto* editor = qobject_cast<Editor*>(QApplication::focusWidget());
    return editor && grid->isAncestorOf(editor) ? editor : nullptr;
}

// The popup menu on the screen, when one is.
QMenu* OpenMenu() {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    return menu && menu->isVisible() ? menu : nullptr;
}

// A click on the action of the open menu whose text begins with text.
void ClickMenuItem(ScreenInput& input, const QString& text) {
    QMenu* menu = OpenMenu();
    for (QAction* action : menu->actions())
        if (action->text().startsWith(text))
            input.Click(menu, menu->actionGeometry(action).center());
}

// A right click on the grid's empty area below its rows, which opens the page's menu.
void RightClickBelowRows(ScreenInput& input, CMyGridCtrl* grid) {
    input.Click(grid->viewport(), QPoint(20, grid->viewport()->height() - 10), 3);
}

// The arrows of a vertical scroll bar, where its style draws them.
QRect ArrowRect(QScrollBar* bar, QStyle::SubControl arrow) {
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.subControls = QStyle::SC_All;
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.upsideDown = bar->invertedAppearance();
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, arrow, bar);
}

TEST(PagesByHand, TheIntervalsUpperArrowRaisesItAndTheLowerLowersIt) {
    ScreenInput input;
    ASSERT_TRUE(input.Available());
    CSettings settings;
    settings.SetKey(HKEY_LOCAL_MACHINE, kPanelSettingsKey);
    settings.Load();
    RegisterPanelSettings(settings);
    settings.SetDWord("IsRollingEnabled", 1, 0);
    settings.SetDWord("RollingTimeInterval", 10, 0);
    QObject mainObject;
    platform::CMessageWindow main;
    main.Attach(&mainObject, [](UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    CPropertySheet sheet("Settings");
    sheet.AddPage(new CSystemSettingPage(&settings, main.Id()));
    ASSERT_TRUE(ShowSheet(sheet));
    auto* bar = sheet.findChild<QScrollBar*>("1016");
    auto* text = sheet.findChild<QLineEdit*>("1017");
    ASSERT_TRUE(bar && text);
    ASSERT_EQ(text->text(), "10");

    const QRect up = ArrowRect(bar, QStyle::SC_ScrollBarSubLine);
    const QRect down = ArrowRect(bar, QStyle::SC_ScrollBarAddLine);
    ASSERT_LT(up.center().y(), down.center().y());
    const struct {
        QRect arrow;
        const char* shown;
    } clicks[] = {{up, "11"}, {up, "12"}, {up, "13"}, {down, "12"}};
    for (const auto& c : clicks) {
        input.Click(bar, c.arrow.center());
        ASSERT_TRUE(WaitUntil([&] { return text->text() == c.shown; })) << text->text().toStdString();
    }
    input.Click(sheet.OkButton());
    ASSERT_TRUE(WaitUntil([&] { return !sheet.isVisible(); }));
    EXPECT_EQ(settings.GetDWord("RollingTimeInterval"), 12u);
}

// The camera list page in its sheet over a panel whose camera program is missing (a local camera's
// start fails quietly).
class ListPageByHand : public PanelWithLayout {
protected:
    void SetUp() override { StartPanel(EmptyProgramFolder()); }
};

TEST_F(ListPageByHand, ANewRowWhoseTypeWasPassedByWithTabIsALocalCamera) {
    ScreenInput input;
    ASSERT_TRUE(input.Available());
    CPropertySheet sheet("Settings");
    auto* page = new CRVideoListPage(m_layout);
    sheet.AddPage(page);
    ASSERT_TRUE(ShowSheet(sheet));
    CMyGridCtrl* grid = page->Grid();
    ASSERT_NE(grid, nullptr);

    InputScript script;
    script.Then(Always, [&] { RightClickBelowRows(input, grid); })
        .Then([] { return OpenMenu() != nullptr; }, [&] { ClickMenuItem(input, "Add a &new Camera"); })
        .Then([&] { return FocusedEditor<QLineEdit>(grid) != nullptr; },
              [&] {
                  input.Type("porch");
                  input.Key(XK_Tab);
              })
        // The Type cell's drop-down opens; Tab goes on without a choice.
        .Then([&] { return FocusedEditor<QComboBox>(grid) != nullptr; }, [&] { input.Key(XK_Tab); })
        .Then([&] { return FocusedEditor<QLineEdit>(grid) != nullptr; },
              [&] { input.Click(sheet.OkButton()); });
    script.Start();
    ASSERT_TRUE(WaitUntil([&] { return script.Done() && !sheet.isVisible(); }))
        << "step " << script.Next() << ", balloon: " << page->LastHelpTip().toStdString();
    EXPECT_EQ(page->LastHelpTip(), "");
    ASSERT_EQ(m_layout->GetCellCount(), 1);
    EXPECT_EQ(m_layout->GetCell(0)->DisplayName(), "porch");
    EXPECT_EQ(m_layout->GetCell(0)->CellType(), 1);
}

TEST(AccountPageByHand, ANewAccountWhoseGroupWasPassedByWithTabIsAskedForItsGroup) {
    ScreenInput input;
    ASSERT_TRUE(input.Available());
    DeleteAccountStore();
    ASSERT_EQ(CreateAccountStore(), 1);
    ASSERT_TRUE(ReadAccountStore());
    ASSERT_EQ(AddAccount("bob", "pb", "qb", "ab", "see"), 0);
    CPropertySheet sheet("Settings");
    auto* page = new CRemoteAccountManagementPage;
    sheet.AddPage(page);
    ASSERT_TRUE(ShowSheet(sheet));
    CMyGridCtrl* grid = page->Grid();
    ASSERT_NE(grid, nullptr);

    InputScript script;
    script.Then(Always, [&] { RightClickBelowRows(input, grid); })
        .Then([] { return OpenMenu() != nullptr; }, [&] { ClickMenuItem(input, "Add &New User Account"); })
        .Then([&] { return FocusedEditor<QLineEdit>(grid) != nullptr; },
              [&] {
                  input.Type("carl");
                  input.Key(XK_Tab);
              })
        .Then(
            [&] {
                auto* editor = FocusedEditor<QLineEdit>(grid);
                return editor && editor->echoMode() == QLineEdit::Password;
            },
            [&] {
                input.Type("pc");
                input.Key(XK_Tab);
            })
        // The group's drop-down opens; Tab goes on without a choice.
        .Then([&] { return FocusedEditor<QComboBox>(grid) != nullptr; }, [&] { input.Key(XK_Tab); })
        .Then([&] { return FocusedEditor<QComboBox>(grid) == nullptr; },
              [&] { input.Click(sheet.OkButton()); });
    script.Start();
    ASSERT_TRUE(WaitUntil([&] { return script.Done() && !page->LastHelpTip().isEmpty(); }))
        << "step " << script.Next();
    EXPECT_EQ(page->LastHelpTip(),
              "<font color=red>INVALID INPUT</font><br><hr><br>Please choose the group this user belongs to");
    EXPECT_TRUE(sheet.isVisible());
    ASSERT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(grid->GetItemText(1, CRemoteAccountManagementPage::kUserId), "carl");
    EXPECT_EQ(grid->GetItemText(1, CRemoteAccountManagementPage::kGroup), "");
    sheet.PressCancel();
    std::vector<AccountRecord> records(kMaxAccounts);
    EXPECT_EQ(ParseAccountList(records.data()), 1);
}

} // namespace
