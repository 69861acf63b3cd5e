// The account page: which accounts it lists, the checks of its rows with their balloons, and the one
// write of OK, which keeps the reserved accounts and, when the store refuses a row, the whole old list.
#include "panel/GridCellPassword.h"
#include "panel/MyGridCtrl.h"
#include "panel/RemoteAccountManagementPage.h"
#include "platform/MessageBox.h"
#include "remote/AccountStore.h"

#include <gtest/gtest.h>

#include <QMenu>

#include <memory>

namespace {

// The accounts as "user/password/question/answer/group", in list order.
std::vector<std::string> Accounts() {
    // The buffer holds kMaxAccounts records. ParseAccountList returns how many it filled, and only
    // those are joined with '/'.
    std::vector<AccountRecord> records(kMaxAccounts);
    const int n = ParseAccountList(records.data());
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) {
        const AccountRecord& r = records[static_cast<std::size_t>(i)];
        out.push_back(r.UserID + "/" + r.Password + "/" + r.Question + "/" + r.Answer + "/" + r.Group);
    }
    return out;
}

class AccountPage : public ::testing::Test {
protected:
    void SetUp() override {
        // The store is recreated for each test with four accounts in this order: GridVue, bob,
        // GUEST, ann. GridVue and GUEST are reserved, so the page shows bob and ann only.
        DeleteAccountStore();
        ASSERT_EQ(CreateAccountStore(), 1);
        ASSERT_TRUE(ReadAccountStore());
        ASSERT_EQ(AddAccount("GridVue", "admin", "pet", "Rex", "tune"), 0);
        ASSERT_EQ(AddAccount("bob", "pb", "qb", "ab", "track"), 0);
        ASSERT_EQ(AddAccount("GUEST", "pg", "qg", "ag", "see"), 0);
        ASSERT_EQ(AddAccount("ann", "pa", "qa", "aa", "move"), 0);
        m_page = std::make_unique<CRemoteAccountManagementPage>();
        ASSERT_TRUE(m_page->OnInitDialog());
        m_grid = m_page->Grid();
    }
    void SetRow(int row, const QString& user, const QString& password, const QString& group) {
        m_grid->SetItemText(row, CRemoteAccountManagementPage::kUserId, user);
        // A null password leaves the cell's password as it was. An empty string, which is not
        // null, sets it to empty.
        if (!password.isNull())
            static_cast<CGridCellPassword*>(m_grid->item(row, CRemoteAccountManagementPage::kPassword))
                ->SetPassword(password);
        m_grid->SetItemText(row, CRemoteAccountManagementPage::kGroup, group);
    }

    std::unique_ptr<CRemoteAccountManagementPage> m_page;
    CMyGridCtrl* m_grid = nullptr;
};

TEST_F(AccountPage, ListsAllButTheReservedAccountsWithTheirGroupsAndMaskedPasswords) {
    ASSERT_EQ(m_grid->rowCount(), 2);
    EXPECT_EQ(m_grid->GetItemText(0, 0), "bob");
    EXPECT_EQ(m_grid->GetItemText(1, 0), "ann");
    EXPECT_EQ(m_grid->GetItemText(1, 2), "move");
    auto* password = dynamic_cast<CGridCellPassword*>(m_grid->item(0, 1));
    ASSERT_NE(password, nullptr);
    EXPECT_EQ(password->GetPassword(), "pb");
    // The password cell keeps "pb" but displays nothing. The group choices follow a fixed order
    // rather than the order of the accounts.
    EXPECT_EQ(m_grid->item(0, 1)->data(Qt::DisplayRole).toString(), "");
    EXPECT_EQ(m_grid->CellOptions(0, 2), (QStringList{"tune", "track", "move", "see"}));
    EXPECT_EQ(m_grid->horizontalHeaderItem(0)->text(), "UserID");
}

TEST_F(AccountPage, EachBadRowIsReportedAtItsCell) {
    const QString prefix = "<font color=red>INVALID INPUT</font><br><hr><br>";
    const struct {
        std::vector<std::array<QString, 2>> rows; // user ID, group
        QString tip;
    } cases[] = {
        {{{"  ", "see"}}, prefix + "User ID should not be left blank."},
        {{{" GUEST ", "see"}},
         prefix +
             "<font color=red><b>GUEST</b></font> is reserved for internal use. Please change the user ID"},
        {{{"gridVUE", "tune"}},
         prefix +
             "<font color=red><b>gridVUE</b></font> is reserved for internal use. Please change the user ID"},
        {{{"carl", ""}}, prefix + "Please choose the group this user belongs to"},
        {{{"Carl", "see"}, {" carl ", "move"}},
         prefix + "User with ID <font color=red><b>carl</b></font> is already on the list"},
        {{{"<i>x", "see"}, {"<I>X", "see"}},
         prefix + "User with ID <font color=red><b>&lt;I&gt;X</b></font> is already on the list"},
    };
    // Each case first removes added rows down to the original two, so earlier cases leave nothing
    // behind. IDs are trimmed and compared without case, so " GUEST " and "gridVUE" count as
    // reserved, and " carl " duplicates "Carl". The later row is named in the tip, with its HTML
    // escaped.
    for (const auto& c : cases) {
        while (m_grid->rowCount() > 2)
            m_grid->removeRow(2);
        for (const auto& [user, group] : c.rows)
            SetRow(m_page->AddRow(), user, "p", group);
        EXPECT_FALSE(m_page->CheckAccounts()) << c.tip.toStdString();
        EXPECT_EQ(m_page->LastHelpTip(), c.tip);
    }
    while (m_grid->rowCount() > 2)
        m_grid->removeRow(2);
    SetRow(m_page->AddRow(), "carl", "", "see"); // passwords are not checked here
    EXPECT_TRUE(m_page->CheckAccounts());
}

TEST_F(AccountPage, OkWritesTheRowsBesideTheReservedAccounts) {
    // The leading space is kept in the store, since trimming applies only to the checks. Rows
    // saved from the page get "question" and "answer", while the reserved accounts keep their own
    // and come first.
    SetRow(m_page->AddRow(), " carl", "pc", "see");
    // "ann" deleted through the menu.
    std::unique_ptr<QMenu> menu = m_page->BuildMenu(1, 0);
    // Row 1's menu has four actions, and the third, delete, is enabled. With no cell (-1, -1),
    // delete is disabled.
    ASSERT_EQ(menu->actions().size(), 4);
    EXPECT_TRUE(menu->actions()[2]->isEnabled());
    m_page->OnCommand(CRemoteAccountManagementPage::kDelete);
    EXPECT_FALSE(m_page->BuildMenu(-1, -1)->actions()[2]->isEnabled());
    platform::CMessageBoxRecorder boxes;
    ASSERT_TRUE(m_page->SaveAccounts());
    EXPECT_TRUE(boxes.Records().empty());
    EXPECT_EQ(Accounts(),
              (std::vector<std::string>{"GridVue/admin/pet/Rex/tune", "GUEST/pg/qg/ag/see",
                                        "bob/pb/question/answer/track", " carl/pc/question/answer/see"}));
}

TEST_F(AccountPage, ARowTheStoreRefusesKeepsTheOldListWhole) {
    const std::vector<std::string> before = Accounts();
    // The store refuses carl's empty password. One error box names carl, and the list stays as
    // before, so dora, added after carl, is not written either.
    SetRow(m_page->AddRow(), "carl", "", "see");
    SetRow(m_page->AddRow(), "dora", "pd", "see");
    platform::CMessageBoxRecorder boxes;
    EXPECT_FALSE(m_page->SaveAccounts());
    ASSERT_EQ(boxes.Records().size(), 1u);
    EXPECT_EQ(boxes.Records()[0].text, "Failed to save remote user account:carl");
    EXPECT_EQ(boxes.Records()[0].caption, "ERROR");
    EXPECT_EQ(boxes.Records()[0].type & 0xF0, MB_ICONERROR);
    EXPECT_EQ(Accounts(), before);
}

TEST_F(AccountPage, ADeletedRowWithoutOkLeavesTheStoreAlone) {
    const std::vector<std::string> before = Accounts();
    m_page->BuildMenu(0, 1);
    // Deleting row 0 through the menu removes it from the grid only. Cancel and destroying the
    // page leave the store untouched.
    m_page->OnCommand(CRemoteAccountManagementPage::kDelete);
    EXPECT_EQ(m_grid->rowCount(), 1);
    m_page->OnCancel();
    m_page.reset();
    EXPECT_EQ(Accounts(), before);
}

TEST_F(AccountPage, AnAccountAnotherProgramAddedMeanwhileStays) {
    // An account added after the page opened survives the save. It sits after the reserved
    // accounts and before the page's rows.
    ASSERT_EQ(AddAccount("eve", "pe", "qe", "ae", "see"), 0);
    ASSERT_TRUE(m_page->SaveAccounts());
    EXPECT_EQ(Accounts(), (std::vector<std::string>{"GridVue/admin/pet/Rex/tune", "GUEST/pg/qg/ag/see",
                                                    "eve/pe/qe/ae/see", "bob/pb/question/answer/track",
                                                    "ann/pa/question/answer/move"}));
}

} // namespace
