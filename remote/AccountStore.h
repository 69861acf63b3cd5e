#pragma once
// The user account store: the accounts with which remote viewers log in to the cameras of one
// installation, and the installation's two identifiers. Plain functions over module state, shared by
// the camera (which reads) and the panel (which also writes).
//
// Registry (HKEY_CLASSES_ROOT, else HKEY_CURRENT_USER "SOFTWARE\Classes"; each a key's default
// value, REG_BINARY text without a terminating zero):
//   "CLSID\" + fixed class id              the InstallationId, encoded
//   "CLSID\" + fixed class id + "\ProgId"  the same
//   "CLSID\" + InstallationId              the account list: records "[" user ID "-" password "-"
//                                          question "-" answer "-" group "]", each field sealed
//   "CLSID\" + InstallationId + "\ProgId"  the PublicId, encoded
// Account fields are sealed with the suite's secret key (common/Secret.h), bound to the
// installation and the field's place, and written as hex text; the identifiers, which are no
// secrets, get a keyless reversible encoding, so finding the store never needs the key. A field that
// does not unseal (a lost key, a changed text) makes the list read as damaged (-2).
//
// Every operation reads the registry afresh. A change of the list is one write of the whole value,
// so a failed write keeps the old list and a reader in another process sees the old or the new one.
// The module state (identifiers, list text, last message) is kept per thread.
//
// Waits: the registry's, at most 30 s for another process's write (platform/Registry.h); the writing
// functions show a message box on failure (platform/MessageBox.h states its waits).

#include "platform/WinTypes.h"

#include <cstddef>
#include <initializer_list>
#include <string>

struct AccountRecord {
    std::string UserID;
    std::string Question;
    std::string Answer;
    std::string Group;
    std::string Password;
};

inline constexpr int kMaxAccounts = 100;

// Makes the store when its parts are missing: an anchor whose identifier still decodes is kept with
// its account list, and only the missing parts are written (in one transaction). 1 when the store
// is complete, 0 on failure.
int CreateAccountStore();
// Reads the identifiers and the list text into the module state: nonzero when all were read.
int ReadAccountStore();
// Removes the store's keys: 1 when the anchor was removed, 0 otherwise.
int DeleteAccountStore();

// Fills records (kMaxAccounts of them) in list order: the number read, or a negative code.
int ParseAccountList(AccountRecord* records);
int AddAccount(const char* userId, const char* password, const char* question, const char* answer,
               const char* group);
int DeleteAccount(const char* userId);
// Replaces the whole list with records[0..count) in one write, each record checked as AddAccount
// checks it against the records before it. 0, or the first failing record's code with its index in
// *failed (-1 when the write itself failed); on failure the stored list is unchanged.
int WriteAccountList(const AccountRecord* records, int count, int* failed = nullptr);
int SetAccountPassword(const char* userId, const char* newPassword);
int ChangeAccountPassword(const char* userId, const char* oldPassword, const char* newPassword);
int ResetPasswordByAnswer(const char* userId, const char* question, const char* answer,
                          const char* newPassword);
int ChangeAccountQuestion(const char* userId, const char* password, const char* newQuestion,
                          const char* newAnswer);
int ChangeAccountGroup(const char* userId, const char* password, const char* newGroup);
// 0 with the account's group left as the message, or an error code.
int CheckAccountPassword(const char* userId, const char* password);
// The check every call makes of the account values it is given, the user ID first: 3 "Need
// information missing!" when one is missing, then 2 when the user ID is empty, then 3 "Needed
// information missing." when another one is empty; 0 when all are there.
int CheckAccountArguments(std::initializer_list<const char*> arguments);

// The last message (a failure's text, or a group after a successful check); returns the system
// error code saved with it.
LONG GetAccountStoreMessage(std::string& text);
// Saves the last registry error with the text; returns code.
int AccountStoreError(int code, const char* text);
// Sets the text (no error saved); returns code.
int SetAccountStoreMessage(int code, const char* text);
// The message box of the last registry error (writing functions only).
void ShowSystemError();

std::string GetClassesKeyPath(const std::string& subPath);
int WriteClassesValue(const std::string& subPath, const std::string& valueName, const void* bytes,
                      std::size_t length);
int ReadClassesValue(const std::string& subPath, const std::string& valueName, std::string& text);

// The identifiers of the last read ("{...}" texts; empty before one).
std::string GetAccountStoreInstallationId();
std::string GetAccountStorePublicId();
// The fixed class id that names the store's anchor.
std::string GetAccountStoreClassId();
