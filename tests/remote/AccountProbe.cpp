// account-probe: the account store from a process of its own.
//
//   account-probe add USER PASSWORD QUESTION ANSWER GROUP   prints the code
//   account-probe list                                      prints the count (or code), then one
//                                                           "user<TAB>group" line per account, or
//                                                           the message after a negative count

#include "remote/AccountStore.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::string verb = argc > 1 ? argv[1] : "";
    if (verb == "add" && argc == 7) {
        std::printf("%d\n", AddAccount(argv[2], argv[3], argv[4], argv[5], argv[6]));
        return 0;
    }
    if (verb == "list") {
        std::vector<AccountRecord> records(kMaxAccounts);
        const int n = ParseAccountList(records.data());
        std::printf("%d\n", n);
        if (n < 0) {
            std::string message;
            GetAccountStoreMessage(message);
            std::printf("%s\n", message.c_str());
        }
        for (int i = 0; i < n; ++i)
            std::printf("%s\t%s\n", records[i].UserID.c_str(), records[i].Group.c_str());
        return 0;
    }
    std::fputs("usage: account-probe add USER PASSWORD QUESTION ANSWER GROUP | list\n", stderr);
    return 1;
}
