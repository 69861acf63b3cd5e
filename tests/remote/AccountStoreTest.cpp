// The account store in the registry: its keys, the checks of every operation, damaged lists, failed
// writes, sealed fields, and another process reading what this one wrote.

#include "remote/AccountStore.h"

#include "platform/DataRoot.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <vector>

namespace {

using corvanta::test::RunProgram;

// Only the text; the code GetAccountStoreMessage returns, nonzero after a failed registry write,
// is dropped.
std::string Message() {
    std::string text;
    GetAccountStoreMessage(text);
    return text;
}

// The accounts as "user/password/question/answer/group" texts, in list order; or the code.
std::vector<std::string> Accounts() {
    std::vector<AccountRecord> records(kMaxAccounts);
    const int n = ParseAccountList(records.data());
    std::vector<std::string> out;
    if (n < 0)
        return {"code " + std::to_string(n) + ": " + Message()};
    for (int i = 0; i < n; ++i) {
        const AccountRecord& r = records[static_cast<std::size_t>(i)];
        out.push_back(r.UserID + "/" + r.Password + "/" + r.Question + "/" + r.Answer + "/" + r.Group);
    }
    return out;
}

std::string Clsid(const std::string& id) {
    return "CLSID\\" + id;
}

// A key's default value, with its type.
std::string DefaultValue(const std::string& path, DWORD* type = nullptr) {
    platform::CRegKey key;
    if (key.Open(HKEY_CLASSES_ROOT, path) != ERROR_SUCCESS)
        return "<no key>";
    DWORD t = 0;
    std::string data;
    if (key.QueryValue("", t, data) != ERROR_SUCCESS)
        return "<no value>";
    if (type)
        *type = t;
    return data;
}

// Creates the key if needed and stores raw bytes as REG_BINARY, the type the store's keys hold,
// which lets a test plant a damaged list.
void SetDefaultValue(const std::string& path, const std::string& data) {
    platform::CRegKey key;
    ASSERT_EQ(key.Create(HKEY_CLASSES_ROOT, path), ERROR_SUCCESS);
    ASSERT_EQ(key.SetValue("", REG_BINARY, data.data(), data.size()), ERROR_SUCCESS);
}

class AccountStore : public ::testing::Test {
protected:
    // Each test starts from a created and read store; CreateAccountStore answers 1 on success, and
    // the list key is taken from the installation id after the read.
    void SetUp() override {
        ASSERT_EQ(CreateAccountStore(), 1);
        ASSERT_TRUE(ReadAccountStore());
        m_list = Clsid(GetAccountStoreInstallationId());
    }
    std::string m_list; // the key of the account list
};

TEST_F(AccountStore, ANewStore) {
    const std::string anchor = Clsid(GetAccountStoreClassId());
    const std::string id = GetAccountStoreInstallationId();
    // Braces around five hex groups of eight, four, four, four and twelve digits, in upper case
    // except where lower case is allowed.
    const std::regex guid(
        "\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9a-f]{2}[0-9A-F]{2}-[0-9A-F]{2}[0-9a-f]{2}"
        "[0-9A-F]{8}\\}");
    EXPECT_TRUE(std::regex_match(id, guid)) << id;
    EXPECT_TRUE(std::regex_match(GetAccountStorePublicId(), guid)) << GetAccountStorePublicId();
    EXPECT_NE(id, GetAccountStorePublicId());
    // All four keys hold binary default values; a missing key leaves type at 0 and fails here.
    for (const std::string& path : {anchor, anchor + "\\ProgId", m_list, m_list + "\\ProgId"}) {
        DWORD type = 0;
        DefaultValue(path, &type);
        EXPECT_EQ(type, REG_BINARY) << path;
    }
    EXPECT_EQ(DefaultValue(anchor), DefaultValue(anchor + "\\ProgId"));
    // Eight characters of the id, after its opening brace, must not appear in the anchor's data.
    EXPECT_EQ(DefaultValue(anchor).find(id.substr(1, 8)), std::string::npos); // encoded, not in the clear
    EXPECT_EQ(DefaultValue(m_list), "");
    EXPECT_TRUE(Accounts().empty());
    // An unknown user fails the check with 1 and the message below.
    EXPECT_EQ(CheckAccountPassword("ann", "secret"), 1);
    EXPECT_EQ(Message(), "Wrong user ID or password.");
}

TEST_F(AccountStore, AddingChecksInOrder) {
    ASSERT_EQ(AddAccount("ann", "secret", "q", "a", "track"), 0);
    // A null argument gives 3 with "Need information missing!", an empty password or answer gives
    // 3 with "Needed information missing.", a blank user gives 2, an unknown group 4, and an
    // existing user 1.
    const struct {
        const char* user;
        const char* password;
        const char* question;
        const char* answer;
        const char* group;
        int code;
        const char* message;
    } cases[] = {
        {nullptr, "p", "q", "a", "see", 3, "Need information missing!"},
        {"bob", "p", "q", nullptr, "see", 3, "Need information missing!"},
        {"", "p", "q", "a", "see", 2, "User ID cannot be blank."},
        {"bob", "", "q", "a", "see", 3, "Needed information missing."},
        {"bob", "p", "q", "", "see", 3, "Needed information missing."},
        {"bob", "p", "q", "a", "admin", 4, "Group doesn't exist."},
        {"ann", "p", "q", "a", "see", 1, "Account already exists."},
        {"Ann", "p", "q", "a", "TUNE", 0, ""}, // user IDs are case-sensitive; the group is kept as given
        {"cid", "p", "q", "a", "track|move", 0, ""}, // the framed word test passes it
    };
    for (const auto& c : cases) {
        // Cleared before each call, so a success is seen to leave the message empty rather than
        // showing the previous one.
        SetAccountStoreMessage(0, "");
        EXPECT_EQ(AddAccount(c.user, c.password, c.question, c.answer, c.group), c.code)
            << (c.user ? c.user : "(null)") << " " << c.group;
        EXPECT_EQ(Message(), c.message) << (c.user ? c.user : "(null)");
    }
    // Only the three successful adds are stored, in the order they were made.
    EXPECT_EQ(Accounts(),
              (std::vector<std::string>{"ann/secret/q/a/track", "Ann/p/q/a/TUNE", "cid/p/q/a/track|move"}));
    // On success the message carries the account's group as stored.
    EXPECT_EQ(CheckAccountPassword("Ann", "p"), 0);
    EXPECT_EQ(Message(), "TUNE");
}

TEST_F(AccountStore, AHundredAccounts) {
    // Fills the store to kMaxAccounts; the next add is refused with 5 and the list stays at 100.
    for (int i = 0; i < kMaxAccounts; ++i)
        ASSERT_EQ(AddAccount(("user" + std::to_string(i)).c_str(), "p", "q", "a", "see"), 0) << i;
    EXPECT_EQ(AddAccount("one-more", "p", "q", "a", "see"), 5);
    EXPECT_EQ(Message(), "Too many users created.");
    EXPECT_EQ(Accounts().size(), 100u);
}

TEST_F(AccountStore, DeletingAndChanging) {
    ASSERT_EQ(AddAccount("a", "pa", "qa", "aa", "see"), 0);
    ASSERT_EQ(AddAccount("b", "pb", "qb", "ab", "move"), 0);
    ASSERT_EQ(AddAccount("c", "pc", "qc", "ac", "tune"), 0);
    EXPECT_EQ(DeleteAccount("b"), 0);
    EXPECT_EQ(Accounts(), (std::vector<std::string>{"a/pa/qa/aa/see", "c/pc/qc/ac/tune"}));

    // A successful change moves the account to the end of the list: setting a's password turns a,
    // c into c, a, and a change to c turns it back; refused steps keep the order. "Track" passes
    // where "admin" does not, and it is kept as given.
    const struct {
        const char* what;
        int (*change)();
        int code;
        const char* message;
        std::vector<std::string> after;
    } steps[] = {
        {"unknown",
         [] { return DeleteAccount("x"); },
         1,
         "Account doesn't exist.",
         {"a/pa/qa/aa/see", "c/pc/qc/ac/tune"}},
        {"blank",
         [] { return DeleteAccount(""); },
         2,
         "User ID cannot be blank.",
         {"a/pa/qa/aa/see", "c/pc/qc/ac/tune"}},
        {"set password",
         [] { return SetAccountPassword("a", "new"); },
         0,
         "",
         {"c/pc/qc/ac/tune", "a/new/qa/aa/see"}},
        {"set password of nobody",
         [] { return SetAccountPassword("x", "new"); },
         1,
         "Wrong user ID.",
         {"c/pc/qc/ac/tune", "a/new/qa/aa/see"}},
        {"wrong old password",
         [] { return ChangeAccountPassword("c", "pa", "n"); },
         1,
         "Wrong user ID or password.",
         {"c/pc/qc/ac/tune", "a/new/qa/aa/see"}},
        {"change password",
         [] { return ChangeAccountPassword("c", "pc", "n"); },
         0,
         "",
         {"a/new/qa/aa/see", "c/n/qc/ac/tune"}},
        {"reset to empty",
         [] { return ResetPasswordByAnswer("a", "qa", "aa", ""); },
         3,
         "Needed information missing.",
         {"a/new/qa/aa/see", "c/n/qc/ac/tune"}},
        {"reset, wrong answer",
         [] { return ResetPasswordByAnswer("a", "qa", "x", "r"); },
         1,
         "Wrong user ID or question and answer.",
         {"a/new/qa/aa/see", "c/n/qc/ac/tune"}},
        {"reset",
         [] { return ResetPasswordByAnswer("a", "qa", "aa", "r"); },
         0,
         "",
         {"c/n/qc/ac/tune", "a/r/qa/aa/see"}},
        {"question",
         [] { return ChangeAccountQuestion("c", "n", "q2", "a2"); },
         0,
         "",
         {"a/r/qa/aa/see", "c/n/q2/a2/tune"}},
        {"group refused",
         [] { return ChangeAccountGroup("a", "r", "admin"); },
         4,
         "Group doesn't exist.",
         {"a/r/qa/aa/see", "c/n/q2/a2/tune"}},
        {"group",
         [] { return ChangeAccountGroup("a", "r", "Track"); },
         0,
         "",
         {"c/n/q2/a2/tune", "a/r/qa/aa/Track"}},
        {"missing argument",
         [] { return ChangeAccountGroup("a", nullptr, "see"); },
         3,
         "Need information missing!",
         {"c/n/q2/a2/tune", "a/r/qa/aa/Track"}},
    };
    // The steps run in order on one store, so each after list builds on the ones before.
    for (const auto& s : steps) {
        SetAccountStoreMessage(0, "");
        EXPECT_EQ(s.change(), s.code) << s.what;
        EXPECT_EQ(Message(), s.message) << s.what;
        EXPECT_EQ(Accounts(), s.after) << s.what;
    }
}

TEST_F(AccountStore, ADamagedListStaysDamaged) {
    ASSERT_EQ(AddAccount("a", "pa", "qa", "aa", "see"), 0);
    ASSERT_EQ(AddAccount("b", "pb", "qb", "ab", "see"), 0);
    const std::string good = DefaultValue(m_list);
    // The list is bracketed records of five '-'-separated fields; this finds where the second
    // record starts, and the first record is kept as is.
    const std::size_t second = good.find('[', 1);
    const std::string first = good.substr(0, second);
    std::vector<std::string> fields; // the second record's five sealed fields
    {
        // Drops the second record's opening '[' and closing ']', since it ends the list, and
        // splits it into its five fields.
        std::stringstream record(good.substr(second + 1, good.size() - second - 2));
        for (std::string f; std::getline(record, f, '-');)
            fields.push_back(f);
    }
    ASSERT_EQ(fields.size(), 5u);
    // Rebuilds the list with the first record intact and a second record made from the given
    // fields.
    auto record = [&](std::vector<std::string> f, const std::string& sep = "-") {
        std::string text = "[";
        for (std::size_t i = 0; i < f.size(); ++i)
            text += (i ? sep : "") + f[i];
        return first + text + "]";
    };
    // Cases: fewer than five fields, a field replaced or lengthened, two fields swapped, and an
    // empty last field; each gets a message of its own.
    const struct {
        std::string list;
        const char* message;
    } cases[] = {
        {first + "[" + fields[0] + "]", "Wrong string format 0.1."},
        {first + "[" + fields[0] + "-" + fields[1] + "]", "Wrong string format 1.1."},
        {first + "[" + fields[0] + "-" + fields[1] + "-" + fields[2] + "]", "Wrong string format 2.1."},
        {record({fields[0], fields[1], fields[2], fields[3]}), "Wrong string format 3.1."},
        {record({"00", fields[1], fields[2], fields[3], fields[4]}), "Wrong string format 0.2."},
        {record({fields[0], fields[1] + "0", fields[2], fields[3], fields[4]}), "Wrong string format 1.2."},
        {record({fields[0], fields[1], fields[3], fields[2], fields[4]}),
         "Wrong string format 2.2."}, // swapped
        {record({fields[0], fields[1], fields[2], "zz", fields[4]}), "Wrong string format 3.2."},
        {record({fields[0], fields[1], fields[2], fields[3], ""}), "Wrong string format 4.1."},
    };
    for (const auto& c : cases) {
        SetDefaultValue(m_list, c.list);
        // ParseAccountList answers -2 for each of them.
        EXPECT_EQ(Accounts(), std::vector<std::string>{std::string("code -2: ") + c.message}) << c.message;
        // No operation repairs it.
        EXPECT_EQ(AddAccount("c", "p", "q", "a", "see"), -2);
        EXPECT_EQ(CheckAccountPassword("a", "pa"), -2);
        // The planted bytes are still there exactly, after the failed add and check.
        EXPECT_EQ(DefaultValue(m_list), c.list);
    }
    // Putting the original bytes back reads two accounts again, so nothing outside the stored
    // value was kept.
    SetDefaultValue(m_list, good);
    EXPECT_EQ(Accounts().size(), 2u);
}

TEST_F(AccountStore, CreatingAgainKeepsTheAccounts) {
    ASSERT_EQ(AddAccount("ann", "secret", "q", "a", "see"), 0);
    const std::string id = GetAccountStoreInstallationId();
    platform::CRegKey list;
    ASSERT_EQ(list.Open(HKEY_CLASSES_ROOT, m_list, KEY_ALL_ACCESS), ERROR_SUCCESS);
    ASSERT_EQ(list.DeleteSubKey("ProgId"), ERROR_SUCCESS); // the PublicId is gone

    // With the list's ProgId key gone the read fails, and the operations answer -1.
    EXPECT_FALSE(ReadAccountStore());
    EXPECT_EQ(Accounts(), std::vector<std::string>{"code -1: Read/Create registry keys first."});
    EXPECT_EQ(CheckAccountPassword("ann", "secret"), -1);

    // Creating again keeps the existing installation id, so the old account is read back.
    EXPECT_EQ(CreateAccountStore(), 1); // as the panel does when reading fails
    EXPECT_TRUE(ReadAccountStore());
    EXPECT_EQ(GetAccountStoreInstallationId(), id);
    EXPECT_EQ(Accounts(), std::vector<std::string>{"ann/secret/q/a/see"});
}

TEST_F(AccountStore, NothingInTheClear) {
    ASSERT_EQ(AddAccount("UserQzx7Unique", "PassQzx7Unique", "QuestionQzx7", "AnswerQzx7", "see"), 0);
    ASSERT_EQ(SetAccountPassword("UserQzx7Unique", "NewPassQzx7"), 0);
    // Every regular file under the data root is searched for the start of each value; "PassQzx7"
    // also matches the new password, "NewPassQzx7".
    for (const auto& entry : std::filesystem::recursive_directory_iterator(platform::DataRoot())) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        for (const char* secret : {"UserQzx7", "PassQzx7", "QuestionQzx7", "AnswerQzx7"})
            EXPECT_EQ(bytes.str().find(secret), std::string::npos) << entry.path() << " holds " << secret;
    }
    // The key file must be readable and writable by its owner only.
    struct stat key {};
    ASSERT_EQ(stat((platform::DataRoot() + "/secret.key").c_str(), &key), 0);
    EXPECT_EQ(key.st_mode & 0777, 0600u);
}

TEST_F(AccountStore, AFailedWriteLosesNothing) {
    ASSERT_EQ(AddAccount("a", "pa", "qa", "aa", "see"), 0);
    ASSERT_EQ(AddAccount("b", "pb", "qb", "ab", "see"), 0);
    const std::vector<std::string> before = Accounts();
    platform::CMessageBoxRecorder boxes;
    platform::RegistrySetReadOnly(true); // every write fails from here
    EXPECT_EQ(SetAccountPassword("a", "new"), -1);
    EXPECT_EQ(Message(), "Failed to write registry.");
    std::string text;
    EXPECT_NE(GetAccountStoreMessage(text), 0); // the registry's error code is kept with the message
    EXPECT_EQ(DeleteAccount("b"), -1);
    EXPECT_EQ(AddAccount("c", "pc", "qc", "ac", "see"), -1);
    // Each refused write left the list as it was, both during read-only mode and after it.
    EXPECT_EQ(Accounts(), before);
    platform::RegistrySetReadOnly(false);
    EXPECT_EQ(Accounts(), before);
    // One error box per failed write, three in all.
    ASSERT_EQ(boxes.Records().size(), 3u);
    EXPECT_EQ(boxes.Records()[0].caption, "Windows SDK Error Report");
    EXPECT_EQ(boxes.Records()[0].text, "Access is denied.");
}

TEST_F(AccountStore, AWholeListIsWrittenOnceOrNotAtAll) {
    ASSERT_EQ(AddAccount("old", "po", "qo", "ao", "see"), 0);
    const std::vector<std::string> before = Accounts();
    // Records are built in the order user, question, answer, group, password, as the read-back
    // below shows: {"ann", "q", "a", "tune", "pa"} reads as ann/pa/q/a/tune. Each bad list fails
    // at its second record: an empty password, a repeated user, or an unknown group.
    const std::vector<AccountRecord> bad[] = {
        {{"ann", "q", "a", "tune", "pa"}, {"bob", "q", "a", "see", ""}},
        {{"ann", "q", "a", "tune", "pa"}, {"ann", "q", "a", "see", "pb"}},
        {{"ann", "q", "a", "tune", "pa"}, {"bob", "q", "a", "admin", "pb"}},
    };
    const int codes[] = {3, 1, 4};
    for (std::size_t i = 0; i < std::size(bad); ++i) {
        int failed = -2;
        EXPECT_EQ(WriteAccountList(bad[i].data(), 2, &failed), codes[i]) << i;
        // failed gives the index of the refused record, 1 in each case, and nothing of the first
        // record is written.
        EXPECT_EQ(failed, 1) << i;
        EXPECT_EQ(Accounts(), before) << i;
    }
    const std::vector<AccountRecord> good = {{"ann", "q", "a", "tune", "pa"},
                                             {" bob ", "q2", "a2", "see", "pb"}};
    int failed = -2;
    EXPECT_EQ(WriteAccountList(good.data(), 2, &failed), 0);
    EXPECT_EQ(Accounts(), (std::vector<std::string>{"ann/pa/q/a/tune", " bob /pb/q2/a2/see"}));
    platform::CMessageBoxRecorder boxes;
    platform::RegistrySetReadOnly(true);
    // A registry failure answers -1 and sets failed to -1, as no record is at fault.
    EXPECT_EQ(WriteAccountList(bad[0].data(), 1, &failed), -1);
    EXPECT_EQ(failed, -1);
    platform::RegistrySetReadOnly(false);
    EXPECT_EQ(Accounts(), (std::vector<std::string>{"ann/pa/q/a/tune", " bob /pb/q2/a2/see"}));
    // An empty list is written with code 0 and clears the stored accounts.
    EXPECT_EQ(WriteAccountList(nullptr, 0), 0);
    EXPECT_TRUE(Accounts().empty());
}

TEST_F(AccountStore, AnotherProcessReadsTheList) {
    const std::string probe = corvanta::test::HelperPath("account-probe");
    // The helper prints the code of its add; list prints the count, then one user and group per
    // line, in list order.
    ASSERT_EQ(RunProgram({probe, "add", "bob", "pb", "q", "a", "Move"}).out, "0\n");
    ASSERT_EQ(AddAccount("ann", "pa", "q", "a", "see"), 0);
    EXPECT_EQ(RunProgram({probe, "list"}).out, "2\nbob\tMove\nann\tsee\n");
    EXPECT_EQ(Accounts(), (std::vector<std::string>{"bob/pb/q/a/Move", "ann/pa/q/a/see"}));
}

TEST_F(AccountStore, ALostKeyReadsAsADamagedList) {
    ASSERT_EQ(AddAccount("ann", "pa", "q", "a", "see"), 0);
    // remove returns true only if the file existed, so the key was there before.
    ASSERT_TRUE(std::filesystem::remove(platform::DataRoot() + "/secret.key"));
    // A new process makes a new key, which opens none of the fields; the store itself is still found.
    EXPECT_EQ(RunProgram({corvanta::test::HelperPath("account-probe"), "list"}).out,
              "-2\nWrong string format 0.2.\n");
}

TEST_F(AccountStore, DeletingTheStore) {
    ASSERT_EQ(AddAccount("ann", "pa", "q", "a", "see"), 0);
    // Both the list key and the anchor key are gone afterwards; m_list was taken before the
    // delete.
    EXPECT_EQ(DeleteAccountStore(), 1);
    EXPECT_FALSE(ReadAccountStore());
    EXPECT_EQ(DefaultValue(m_list), "<no key>");
    EXPECT_EQ(DefaultValue(Clsid(GetAccountStoreClassId())), "<no key>");
}

} // namespace
