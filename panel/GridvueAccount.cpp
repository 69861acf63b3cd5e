// gridvue-account: stores the panel's own account ("gridvue", group "tune") from the terminal, for a
// first start where nobody can answer the panel's first-account dialog (no display). The password,
// question and answer are read from standard input, one line each (the password twice), never from
// the command line, where other users could read them. The dialog's rules apply: no empty password,
// both passwords the same, question and answer not empty. An existing account is left alone.
//
//   gridvue-account          exit 0: stored (or already there), 1: refused input, 2: store failure

#include "remote/AccountStore.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr const char* kPanelUser = "gridvue";

bool Exists() {
    std::vector<AccountRecord> records(kMaxAccounts);
    const int count = ParseAccountList(records.data());
    for (int i = 0; i < count; ++i)
        if (records[i].UserID == kPanelUser)
            return true;
    return false;
}

bool ReadLine(std::string& line) {
    if (!std::getline(std::cin, line))
        return false;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

} // namespace

int main(int argc, char**) {
    if (argc != 1) {
        std::fputs("usage: gridvue-account  (password, password again, question, answer on standard input)\n",
                   stderr);
        return 1;
    }
    if (CreateAccountStore() != 1) {
        std::fputs("gridvue-account: the account store cannot be made\n", stderr);
        return 2;
    }
    if (Exists()) {
        std::puts("gridvue-account: the panel's account is already stored");
        return 0;
    }
    std::string password, retype, question, answer;
    if (!ReadLine(password) || !ReadLine(retype) || !ReadLine(question) || !ReadLine(answer)) {
        std::fputs("gridvue-account: four lines expected: password, password again, question, answer\n",
                   stderr);
        return 1;
    }
    if (password.empty() && retype.empty()) {
        std::fputs("Password can not be empty!\n", stderr);
        return 1;
    }
    if (password != retype) {
        std::fputs("Passwords are not identical!\n", stderr);
        return 1;
    }
    if (question.empty() || answer.empty()) {
        std::fputs("Question / Answer can not be empty!\n", stderr);
        return 1;
    }
    const int code = AddAccount(kPanelUser, password.c_str(), question.c_str(), answer.c_str(), "tune");
    if (code != 0) {
        std::string message;
        GetAccountStoreMessage(message);
        std::fprintf(stderr, "gridvue-account: not stored (%d): %s\n", code, message.c_str());
        return 2;
    }
    std::puts("gridvue-account: the panel's account is stored");
    return 0;
}
