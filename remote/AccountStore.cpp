/*
 * Keeps the user accounts in the registry's classes tree. A fixed anchor key holds the
 * installation's identifier in a reversible hex encoding. The installation's own key holds the
 * account list as one binary value of bracketed records, each with five sealed, hex-encoded
 * fields, and its ProgId subkey holds the encoded public identifier. Every account call parses the
 * whole list after a fresh ReadAccountStore, changes it as text and writes it back as one value.
 * Registry calls fall back from HKEY_CLASSES_ROOT to the per-user classes path, and each failure
 * leaves a code and a message in the calling thread's state.
 */
#include "remote/AccountStore.h"

#include "common/Helpers.h"
#include "common/Secret.h"
#include "platform/MessageBox.h"
#include "platform/PrivateFile.h"
#include "platform/Registry.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The longest message kept; SetAccountStoreMessage cuts longer texts to this length.
constexpr std::size_t kMaxMessage = 1023;

// The module state, one set per thread: a listing thread may read the store while the UI thread logs
// users in.
struct ModuleState {
    std::string fixedClassId;
    std::string installationId;
    std::string installationDigits;
    std::string publicId;
    std::string accountListText;
    std::string lastMessage;
    // The registry result captured by AccountStoreError, which GetAccountStoreMessage returns.
    LONG lastSystemError = 0;
    LONG lastRegistryResult = 0; // of this module's last registry call
};

// Values read on one thread are never seen by another, so each thread reads the store for itself.
ModuleState& State() {
    thread_local ModuleState state;
    return state;
}

// The anchor's class id, the same for every installation, assembled here.
std::string FixedClassId() {
    static const char* const parts[] = {"5C1E2A74", "9B3D", "4F16", "A8E2", "7D40C9B15E63"};
    return std::string("{") + parts[0] + "-" + parts[1] + "-" + parts[2] + "-" + parts[3] + "-" + parts[4] +
           "}";
}

std::string ClsidPath(const std::string& id) {
    return "CLSID\\" + id;
}

const char kHex[] = "0123456789ABCDEF";

// Two uppercase digits per byte, high nibble first, so byte 0x3A gives "3A".
std::string ToHex(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Both cases of hex digit are accepted. An odd length or a non-hex character fails, and bytes may
// then hold the pairs decoded so far.
bool FromHex(const std::string& text, std::string& bytes) {
    bytes.clear();
    if (text.size() % 2 != 0)
        return false;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = HexValue(text[i]), low = HexValue(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes += static_cast<char>(high * 16 + low);
    }
    return true;
}

// A GUID text in braces: "{" 8 "-" 4 "-" 4 "-" 4 "-" 12 "}" hex digits.
bool IsGuidText(const std::string& text) {
    // Positions 9, 14, 19 and 24 must be dashes and every other inner position a hex digit. The
    // brace, 8, 4, 4, 4 and 12 digits, four dashes and the closing brace make 38.
    if (text.size() != 38 || text.front() != '{' || text.back() != '}')
        return false;
    for (std::size_t i = 1; i < 37; ++i) {
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        if (dash ? text[i] != '-' : HexValue(text[i]) < 0)
            return false;
    }
    return true;
}

// Gives the 32 hex digits of a validated GUID text; these feed the field binding.
std::string DigitsOf(const std::string& guid) {
    std::string digits;
    for (char c : guid)
        if (c != '{' && c != '}' && c != '-')
            digits += c;
    return digits;
}

// The identifiers' encoding: no secret, only a text that does not read as a GUID. Reversible
// without a key, so the store is found whatever became of the key file.
constexpr std::array<unsigned char, 7> kIdPattern = {0x5A, 0x17, 0xC3, 0x2E, 0x91, 0x6B, 0xD4};

// Each byte is XORed with the pattern byte at its position modulo 7 and then hex-encoded, so a
// 38-character GUID becomes 76 hex characters. UnscrambleId undoes this the same way.
std::string ScrambleId(const std::string& id) {
    std::string mixed = id;
    for (std::size_t i = 0; i < mixed.size(); ++i)
        mixed[i] =
            static_cast<char>(static_cast<unsigned char>(mixed[i]) ^ kIdPattern[i % kIdPattern.size()]);
    return ToHex(mixed);
}

bool UnscrambleId(const std::string& text, std::string& id) {
    std::string mixed;
    if (!FromHex(text, mixed))
        return false;
    for (std::size_t i = 0; i < mixed.size(); ++i)
        mixed[i] =
            static_cast<char>(static_cast<unsigned char>(mixed[i]) ^ kIdPattern[i % kIdPattern.size()]);
    // The decoded text must read as a GUID, so anything other than an encoded GUID is refused.
    if (!IsGuidText(mixed))
        return false;
    id = mixed;
    return true;
}

// Account fields: sealed under the suite's key, bound to the installation and to the field's place in
// the record (1 user ID, 2 password, 3 question, 4 answer, 5 group), as hex text (no "[", "]", "-").
std::string FieldBinding(int place) {
    // For place 2 the binding is "account-field:", the installation's 32 digits, then ":2". The
    // installation digits must already be set by ReadAccountStore.
    return "account-field:" + State().installationDigits + ":" + std::to_string(place);
}

// Returns false when sealing fails; the caller then refuses the whole record.
bool ScrambleField(const std::string& plain, int place, std::string& text) {
    std::string sealed;
    if (!SealSecret(plain, sealed, FieldBinding(place)))
        return false;
    text = ToHex(sealed);
    return true;
}

bool UnscrambleField(const std::string& text, int place, std::string& plain) {
    std::string sealed;
    return FromHex(text, sealed) && UnsealSecret(sealed, plain, FieldBinding(place));
}

// A GUID from the kernel's random bytes (version 4), written as the store writes GUIDs.
bool NewGuid(std::string& text) {
    // The bytes come from the platform's random source, and all-zero bytes are refused. Byte 6
    // gets version 4 in its high nibble and byte 8 gets the variant bits 10, as a version 4 GUID
    // has.
    std::array<unsigned char, 16> b{};
    if (!platform::RandomBytes(b.data(), b.size()))
        return false;
    bool zero = true;
    for (unsigned char c : b)
        zero = zero && c == 0;
    if (zero)
        return false;
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    char out[40];
    std::snprintf(out, sizeof out, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02x%02X-%02X%02x%02X%02X%02X%02X}",
                  b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    text = out;
    return true;
}

bool IsMissing(const char* argument) {
    return argument == nullptr;
}

// Case-insensitive whole-word match against the four groups: "Move" passes, "mov" does not, and an
// empty group looks for "||", which the list does not hold.
bool GroupExists(const char* group) {
    // The framed word within the framed list, as the store has always tested it.
    return std::string("|tune|track|move|see|").find("|" + AsciiLower(group) + "|") != std::string::npos;
}

// The list text with the record of the account at index removed (every occurrence of it), or a
// code with its message.
int ListWithout(int index, std::string& text) {
    // Finds the '[' of the record at index by counting brackets, so index 2 needs the third '['.
    const std::string& list = State().accountListText;
    std::size_t open = std::string::npos;
    for (int i = 0; i <= index; ++i) {
        open = list.find('[', open == std::string::npos ? 0 : open + 1);
        if (open == std::string::npos)
            return SetAccountStoreMessage(1, "Account doesn't exist(3).");
    }
    const std::size_t close = list.find(']', open);
    if (close == std::string::npos)
        return SetAccountStoreMessage(1, "Account doesn't exist(2).");
    const std::string record = list.substr(open, close - open + 1);
    text = list;
    // Each search restarts at the cut position, because the text after the cut moves back into it.
    for (std::size_t at = text.find(record); at != std::string::npos; at = text.find(record, at))
        text.erase(at, record.size());
    return 0;
}

// The values of a new account: all given, the group one that exists (an empty group is answered as
// one that does not).
int CheckNewAccount(const char* userId, const char* password, const char* question, const char* answer,
                    const char* group) {
    // group is tested for null first, then the other four through CheckAccountArguments, so a
    // missing group and a missing other value both give code 3.
    if (IsMissing(group))
        return SetAccountStoreMessage(3, "Need information missing!");
    if (int rc = CheckAccountArguments({userId, password, question, answer}); rc != 0)
        return rc;
    if (!GroupExists(group))
        return SetAccountStoreMessage(4, "Group doesn't exist.");
    return 0;
}

// The list text with a new record appended; the account's values are checked as an add checks them.
// list holds the accounts' text (read by the caller's parse) without the account being changed.
int AppendRecord(std::string& list, int accounts, const AccountRecord* records, const char* userId,
                 const char* password, const char* question, const char* answer, const char* group) {
    if (int rc = CheckNewAccount(userId, password, question, answer, group); rc != 0)
        return rc;
    // The limit counts the accounts already parsed. User IDs are compared exactly, case included.
    if (accounts >= kMaxAccounts)
        return SetAccountStoreMessage(5, "Too many users created.");
    for (int i = 0; i < accounts; ++i)
        if (records[i].UserID == userId)
            return SetAccountStoreMessage(1, "Account already exists.");
    // Fields are sealed in place order 1 to 5 and joined with '-', and ']' closes the record.
    const std::string values[] = {userId, password, question, answer, group};
    std::string record = "[";
    for (int place = 1; place <= 5; ++place) {
        std::string field;
        if (!ScrambleField(values[place - 1], place, field))
            return SetAccountStoreMessage(5, "Cannot seal the account (key file unusable).");
        record += field;
        record += place < 5 ? "-" : "]";
    }
    list += record;
    return 0;
}

int WriteList(const std::string& list) {
    // The list is written as the default value of the installation's key. The cached text changes
    // only after the write succeeded, and the result is 0 on success, -1 on failure.
    if (!WriteClassesValue(ClsidPath(State().installationId), "", list.data(), list.size()))
        return -1;
    State().accountListText = list;
    return 0;
}

// The index of the first account that the test accepts, or -1.
template <typename Test> int FindAccount(const AccountRecord* records, int accounts, Test test) {
    for (int i = 0; i < accounts; ++i)
        if (test(records[i]))
            return i;
    return -1;
}

// A change: the account at index goes and comes back at the end with the given values, in one write.
int ReplaceAccount(std::vector<AccountRecord>& records, int accounts, int index,
                   const AccountRecord& changed) {
    // The changed account is checked as a new one against the others: its user ID must not match
    // any remaining account and its group must exist. On any failure nothing is written.
    std::string list;
    if (int rc = ListWithout(index, list); rc != 0)
        return rc;
    // Kept in step with the list text so that AppendRecord's duplicate test sees only the other
    // accounts.
    records.erase(records.begin() + index);
    if (int rc =
            AppendRecord(list, accounts - 1, records.data(), changed.UserID.c_str(), changed.Password.c_str(),
                         changed.Question.c_str(), changed.Answer.c_str(), changed.Group.c_str());
        rc != 0)
        return rc;
    return WriteList(list);
}

// Removes a key tree under HKEY_CLASSES_ROOT, else the per-user classes path; short paths never.
void RemoveKeyTree(const std::string& path) {
    // Paths of 30 characters or fewer are refused; a CLSID path to a braced GUID is 44.
    if (path.size() <= 30)
        return;
    platform::CRegKey root;
    // HKEY_CLASSES_ROOT is tried first, and the per-user path only when that open or delete fails.
    if (root.Open(HKEY_CLASSES_ROOT, "", KEY_ALL_ACCESS) == ERROR_SUCCESS &&
        root.DeleteTree(path) == ERROR_SUCCESS)
        return;
    platform::CRegKey user;
    if (user.Open(HKEY_CURRENT_USER, "", KEY_ALL_ACCESS) == ERROR_SUCCESS)
        user.DeleteTree(GetClassesKeyPath(path));
}

// Texts for the registry errors this module reports. Other codes give null, which is shown as
// "Unknown error".
const char* SystemErrorText(LONG code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
        return "The system cannot find the file specified.";
    case ERROR_ACCESS_DENIED:
        return "Access is denied.";
    case ERROR_INVALID_PARAMETER:
        return "The parameter is incorrect.";
    case ERROR_BADDB:
        return "The configuration registry database is corrupt.";
    case ERROR_CANTREAD:
        return "The configuration registry key could not be read.";
    case ERROR_CANTWRITE:
        return "The configuration registry key could not be written.";
    case ERROR_KEY_DELETED:
        return "Illegal operation attempted on a registry key that has been marked for deletion.";
    default:
        return nullptr;
    }
}

} // namespace

// Returns the message of this thread's last call and the registry error that AccountStoreError
// captured with it; later successes do not clear that error.
LONG GetAccountStoreMessage(std::string& text) {
    text = State().lastMessage;
    return State().lastSystemError;
}

int AccountStoreError(int code, const char* text) {
    // Copies the latest registry result so that the message and its system error stay together.
    State().lastSystemError = State().lastRegistryResult;
    return SetAccountStoreMessage(code, text);
}

int SetAccountStoreMessage(int code, const char* text) {
    // A null text is taken as empty. The code comes back unchanged, so callers can return this
    // call directly.
    State().lastMessage = std::string(text ? text : "").substr(0, kMaxMessage);
    return code;
}

void ShowSystemError() {
    const LONG error = State().lastRegistryResult;
    if (error == 0) {
        platform::MessageBox(0, "No error", "Windows SDK Error Report", MB_OK);
        return;
    }
    const char* text = SystemErrorText(error);
    platform::MessageBox(0, text ? text : "Unknown error", "Windows SDK Error Report", MB_OK | MB_ICONERROR);
}

std::string GetClassesKeyPath(const std::string& subPath) {
    // A separator backslash is added only when subPath lacks one, so CLSID\x gives
    // SOFTWARE\Classes\CLSID\x.
    return "SOFTWARE\\Classes" + std::string(!subPath.empty() && subPath[0] == '\\' ? "" : "\\") + subPath;
}

int WriteClassesValue(const std::string& subPath, const std::string& valueName, const void* bytes,
                      std::size_t length) {
    ModuleState& s = State();
    platform::CRegKey key;
    // The key is created under HKEY_CLASSES_ROOT, or else under the per-user classes path. A
    // failure shows a message box and returns 0 with the message set; success returns 1.
    s.lastRegistryResult = key.Create(HKEY_CLASSES_ROOT, subPath, KEY_ALL_ACCESS);
    if (s.lastRegistryResult != ERROR_SUCCESS)
        s.lastRegistryResult = key.Create(HKEY_CURRENT_USER, GetClassesKeyPath(subPath), KEY_ALL_ACCESS);
    if (s.lastRegistryResult != ERROR_SUCCESS) {
        ShowSystemError();
        return AccountStoreError(0, "Failed to create/open registry key for writing.");
    }
    s.lastRegistryResult = key.SetValue(valueName, REG_BINARY, bytes, length);
    if (s.lastRegistryResult != ERROR_SUCCESS) {
        ShowSystemError();
        return AccountStoreError(0, "Failed to write registry.");
    }
    return 1;
}

int ReadClassesValue(const std::string& subPath, const std::string& valueName, std::string& text) {
    ModuleState& s = State();
    platform::CRegKey key;
    s.lastRegistryResult = key.Open(HKEY_CLASSES_ROOT, subPath, KEY_READ);
    if (s.lastRegistryResult != ERROR_SUCCESS)
        s.lastRegistryResult = key.Open(HKEY_CURRENT_USER, GetClassesKeyPath(subPath), KEY_READ);
    if (s.lastRegistryResult != ERROR_SUCCESS)
        return AccountStoreError(0, "Failed to open registry key for reading.");
    DWORD type = 0, size = 0;
    // The first query asks only for type and size, so a value of another type is refused before
    // its bytes are read.
    s.lastRegistryResult = key.QueryValue(valueName, &type, nullptr, &size);
    if (s.lastRegistryResult != ERROR_SUCCESS)
        return AccountStoreError(0, "Failed to read registry value (1).");
    if (type != REG_BINARY)
        return AccountStoreError(0, "Registry value has a wrong format.");
    std::string bytes;
    s.lastRegistryResult = key.QueryValue(valueName, type, bytes);
    // The type is checked again after the read.
    if (s.lastRegistryResult != ERROR_SUCCESS || type != REG_BINARY)
        return AccountStoreError(0, "Failed to read registry value (2).");
    text = bytes;
    return 1;
}

int ReadAccountStore() {
    ModuleState& s = State();
    // Three reads in order: the anchor's value gives the installation id, that id's key gives the
    // account list, and its ProgId subkey gives the public id. The list, id and digits are stored
    // before the public id is read, so they stay set even if that last read fails.
    s.fixedClassId = FixedClassId();
    std::string text, id;
    if (!ReadClassesValue(ClsidPath(s.fixedClassId), "", text))
        return 0;
    if (!UnscrambleId(text, id))
        return 0;
    if (!ReadClassesValue(ClsidPath(id), "", text))
        return 0;
    s.accountListText = text;
    s.installationId = id;
    s.installationDigits = DigitsOf(id);
    if (!ReadClassesValue(ClsidPath(id) + "\\ProgId", "", text))
        return 0;
    std::string publicId;
    if (!UnscrambleId(text, publicId))
        return 0;
    s.publicId = publicId;
    return 1;
}

int CreateAccountStore() {
    ModuleState& s = State();
    s.fixedClassId = FixedClassId();
    const std::string anchor = ClsidPath(s.fixedClassId);
    std::string text, installationId, publicId;
    // An anchor that reads and decodes is kept, and only its missing parts are written: the
    // anchor's ProgId copy, the empty list and the public id. Without such an anchor, a new
    // installation id is made and every part is written.
    const bool keepAnchor = ReadClassesValue(anchor, "", text) && UnscrambleId(text, installationId);
    bool writeAnchorCopy = !keepAnchor, writeList = !keepAnchor, writePublic = !keepAnchor;
    if (keepAnchor) {
        std::string copy, list, found;
        writeAnchorCopy = !ReadClassesValue(anchor + "\\ProgId", "", copy);
        writeList = !ReadClassesValue(ClsidPath(installationId), "", list);
        writePublic = !(ReadClassesValue(ClsidPath(installationId) + "\\ProgId", "", text) &&
                        UnscrambleId(text, found));
    } else if (!NewGuid(installationId)) {
        return SetAccountStoreMessage(0, "Cannot create a new GUID.");
    }
    if (writePublic && !NewGuid(publicId))
        return SetAccountStoreMessage(0, "Cannot create a new GUID.");
    const std::string scrambledId = ScrambleId(installationId);
    // publicId is empty when writePublic is false, and its encoding is then not used.
    const std::string scrambledPublic = ScrambleId(publicId);
    // All parts or none.
    platform::CRegBatch batch;
    if (batch.Begin() != ERROR_SUCCESS) {
        s.lastRegistryResult = batch.Begin();
        return AccountStoreError(0, "Failed to create/open registry key for writing.");
    }
    // Each write returns 0 on failure with its message already set, and the batch is then not
    // committed.
    if (!keepAnchor && !WriteClassesValue(anchor, "", scrambledId.data(), scrambledId.size()))
        return 0;
    if (writeAnchorCopy &&
        !WriteClassesValue(anchor + "\\ProgId", "", scrambledId.data(), scrambledId.size()))
        return 0;
    // A new installation's list is an empty binary value, which parses as no accounts.
    if (writeList && !WriteClassesValue(ClsidPath(installationId), "", "", 0))
        return 0;
    if (writePublic && !WriteClassesValue(ClsidPath(installationId) + "\\ProgId", "", scrambledPublic.data(),
                                          scrambledPublic.size()))
        return 0;
    s.lastRegistryResult = batch.Commit();
    if (s.lastRegistryResult != ERROR_SUCCESS)
        return AccountStoreError(0, "Failed to write registry.");
    return 1;
}

int DeleteAccountStore() {
    ModuleState& s = State();
    s.fixedClassId = FixedClassId();
    const std::string anchor = ClsidPath(s.fixedClassId);
    std::string text;
    // When the anchor reads, the ProgId subkey is deleted through its parent, found under
    // HKEY_CLASSES_ROOT or the per-user path, and then the installation's key tree is removed. A
    // failure to open is recorded, and the anchor tree is still removed afterwards.
    if (ReadClassesValue(anchor, "", text)) {
        platform::CRegKey parent;
        LONG rc = parent.Open(HKEY_CLASSES_ROOT, anchor, KEY_ALL_ACCESS);
        std::string progIdPath = anchor + "\\ProgId";
        platform::CRegKey probe;
        if (rc == ERROR_SUCCESS && probe.Open(parent, "ProgId", KEY_ALL_ACCESS) != ERROR_SUCCESS)
            rc = ERROR_FILE_NOT_FOUND;
        if (rc != ERROR_SUCCESS) {
            rc = parent.Open(HKEY_CURRENT_USER, GetClassesKeyPath(anchor), KEY_ALL_ACCESS);
            if (rc == ERROR_SUCCESS && probe.Open(parent, "ProgId", KEY_ALL_ACCESS) != ERROR_SUCCESS)
                rc = ERROR_FILE_NOT_FOUND;
        }
        s.lastRegistryResult = rc;
        if (rc != ERROR_SUCCESS) {
            AccountStoreError(0, "Failed to open registry key (1).");
        } else {
            std::string id;
            if (!UnscrambleId(text, id))
                return AccountStoreError(0, "Failed to decode (1)");
            probe.Close();
            s.lastRegistryResult = parent.DeleteSubKey("ProgId");
            if (s.lastRegistryResult != ERROR_SUCCESS)
                AccountStoreError(0, "Failed to delete registry key (1).");
            RemoveKeyTree(ClsidPath(id));
        }
    }
    // The anchor tree is removed in every case. Success is judged only by whether the anchor still
    // opens under HKEY_CLASSES_ROOT.
    RemoveKeyTree(anchor);
    platform::CRegKey gone;
    return gone.Open(HKEY_CLASSES_ROOT, anchor, KEY_READ) == ERROR_FILE_NOT_FOUND ? 1 : 0;
}

int ParseAccountList(AccountRecord* records) {
    // Negative results are errors: -3 for a null array, -1 when the store cannot be read, -2 for a
    // bad field. Otherwise the result is the number of records filled, and records must hold
    // kMaxAccounts entries.
    if (!records)
        return SetAccountStoreMessage(-3, "Null pointer!");
    if (!ReadAccountStore())
        return SetAccountStoreMessage(-1, "Read/Create registry keys first.");
    static const char* const kNoDash[] = {"Wrong string format 0.1.", "Wrong string format 1.1.",
                                          "Wrong string format 2.1.", "Wrong string format 3.1."};
    static const char* const kNoValue[] = {"Wrong string format 0.2.", "Wrong string format 1.2.",
                                           "Wrong string format 2.2.", "Wrong string format 3.2.",
                                           "Wrong string format 4.1."};
    const std::string& list = State().accountListText;
    int count = 0;
    // Each '[' is paired with the next ']' found on its own. A record's first four fields end at
    // '-' and the fifth takes the rest, so "[a-b-c-d-e]" gives fields a to e, each unsealed with
    // its place.
    std::size_t open = list.find('['), close = list.find(']');
    while (open != std::string::npos && close != std::string::npos) {
        // A ']' before its '[' gives an empty record, which then fails at the first missing dash.
        std::string record = close > open ? list.substr(open + 1, close - open - 1) : std::string();
        std::string plain[5];
        for (int place = 1; place <= 5; ++place) {
            std::string field = record;
            if (place < 5) {
                const std::size_t dash = record.find('-');
                if (dash == std::string::npos)
                    return SetAccountStoreMessage(-2, kNoDash[place - 1]);
                field = record.substr(0, dash);
                record.erase(0, dash + 1);
            }
            if (!UnscrambleField(field, place, plain[place - 1]))
                return SetAccountStoreMessage(-2, kNoValue[place - 1]);
        }
        AccountRecord& r = records[count];
        r.UserID = plain[0];
        r.Password = plain[1];
        r.Question = plain[2];
        r.Answer = plain[3];
        r.Group = plain[4];
        // Stops at kMaxAccounts records; any further text is ignored.
        if (++count >= kMaxAccounts)
            break;
        open = list.find('[', open + 1);
        close = list.find(']', close + 1);
    }
    return count;
}

// Null arguments are checked first (code 3), then the first argument, the user ID, for being empty
// (code 2), then every argument for being empty (code 3). The list must hold at least one
// argument.
int CheckAccountArguments(std::initializer_list<const char*> arguments) {
    for (const char* a : arguments)
        if (IsMissing(a))
            return SetAccountStoreMessage(3, "Need information missing!");
    if (**arguments.begin() == '\0')
        return SetAccountStoreMessage(2, "User ID cannot be blank.");
    for (const char* a : arguments)
        if (*a == '\0')
            return SetAccountStoreMessage(3, "Needed information missing.");
    return 0;
}

int AddAccount(const char* userId, const char* password, const char* question, const char* answer,
               const char* group) {
    if (int rc = CheckNewAccount(userId, password, question, answer, group); rc != 0)
        return rc;
    // The values are checked before the list is parsed, and a parse error is returned as its
    // negative code.
    std::vector<AccountRecord> records(kMaxAccounts);
    const int accounts = ParseAccountList(records.data());
    if (accounts < 0)
        return accounts;
    std::string list = State().accountListText;
    if (int rc = AppendRecord(list, accounts, records.data(), userId, password, question, answer, group);
        rc != 0)
        return rc;
    return WriteList(list);
}

// Builds a new list from the given records alone and replaces the stored one; the current list is
// parsed only to make sure the store reads. Each record is checked against the ones before it, so
// a repeated user ID fails at its second occurrence with *failed set to that index, and *failed
// stays -1 otherwise.
int WriteAccountList(const AccountRecord* records, int count, int* failed) {
    if (failed)
        *failed = -1;
    std::vector<AccountRecord> current(kMaxAccounts);
    if (const int accounts = ParseAccountList(current.data()); accounts < 0)
        return accounts;
    std::string list;
    for (int i = 0; i < count; ++i) {
        const AccountRecord& r = records[i];
        if (int rc = AppendRecord(list, i, records, r.UserID.c_str(), r.Password.c_str(), r.Question.c_str(),
                                  r.Answer.c_str(), r.Group.c_str());
            rc != 0) {
            if (failed)
                *failed = i;
            return rc;
        }
    }
    return WriteList(list);
}

int DeleteAccount(const char* userId) {
    // A null user ID and an empty one both give code 2.
    if (IsMissing(userId) || *userId == '\0')
        return SetAccountStoreMessage(2, "User ID cannot be blank.");
    std::vector<AccountRecord> records(kMaxAccounts);
    const int accounts = ParseAccountList(records.data());
    if (accounts < 0)
        return accounts;
    const int index =
        FindAccount(records.data(), accounts, [&](const AccountRecord& r) { return r.UserID == userId; });
    if (index < 0)
        return SetAccountStoreMessage(1, "Account doesn't exist.");
    std::string list;
    if (int rc = ListWithout(index, list); rc != 0)
        return rc;
    return WriteList(list);
}

namespace {

// The shared path for account changes: parse the list, find the first account the test accepts,
// apply the change to a copy and replace the account. The replacement moves the account to the end
// of the list.
template <typename Test, typename Change> int ChangeAccount(const char* notFound, Test test, Change change) {
    std::vector<AccountRecord> records(kMaxAccounts);
    const int accounts = ParseAccountList(records.data());
    if (accounts < 0)
        return accounts;
    const int index = FindAccount(records.data(), accounts, test);
    if (index < 0)
        return SetAccountStoreMessage(1, notFound);
    AccountRecord changed = records[static_cast<std::size_t>(index)];
    change(changed);
    return ReplaceAccount(records, accounts, index, changed);
}

} // namespace

int SetAccountPassword(const char* userId, const char* newPassword) {
    if (int rc = CheckAccountArguments({userId, newPassword}); rc != 0)
        return rc;
    // Only the user ID has to match; no old password is asked for.
    return ChangeAccount(
        "Wrong user ID.", [&](const AccountRecord& r) { return r.UserID == userId; },
        [&](AccountRecord& r) { r.Password = newPassword; });
}

int ChangeAccountPassword(const char* userId, const char* oldPassword, const char* newPassword) {
    if (int rc = CheckAccountArguments({userId, oldPassword, newPassword}); rc != 0)
        return rc;
    // The old password must match as well as the user ID.
    return ChangeAccount(
        "Wrong user ID or password.",
        [&](const AccountRecord& r) { return r.UserID == userId && r.Password == oldPassword; },
        [&](AccountRecord& r) { r.Password = newPassword; });
}

int ResetPasswordByAnswer(const char* userId, const char* question, const char* answer,
                          const char* newPassword) {
    if (int rc = CheckAccountArguments({userId, question, answer, newPassword}); rc != 0)
        return rc;
    return ChangeAccount(
        "Wrong user ID or question and answer.",
        [&](const AccountRecord& r) {
            // All three must match exactly, case included.
            return r.UserID == userId && r.Question == question && r.Answer == answer;
        },
        [&](AccountRecord& r) { r.Password = newPassword; });
}

int ChangeAccountQuestion(const char* userId, const char* password, const char* newQuestion,
                          const char* newAnswer) {
    if (int rc = CheckAccountArguments({userId, password, newQuestion, newAnswer}); rc != 0)
        return rc;
    return ChangeAccount(
        "Wrong user ID or password.",
        [&](const AccountRecord& r) { return r.UserID == userId && r.Password == password; },
        [&](AccountRecord& r) {
            r.Question = newQuestion;
            r.Answer = newAnswer;
        });
}

int ChangeAccountGroup(const char* userId, const char* password, const char* newGroup) {
    if (int rc = CheckAccountArguments({userId, password, newGroup}); rc != 0)
        return rc;
    // The group is checked before parsing, and ReplaceAccount checks it again through
    // AppendRecord.
    if (!GroupExists(newGroup))
        return SetAccountStoreMessage(4, "Group doesn't exist.");
    return ChangeAccount(
        "Wrong user ID or password.",
        [&](const AccountRecord& r) { return r.UserID == userId && r.Password == password; },
        [&](AccountRecord& r) { r.Group = newGroup; });
}

int CheckAccountPassword(const char* userId, const char* password) {
    if (int rc = CheckAccountArguments({userId, password}); rc != 0)
        return rc;
    std::vector<AccountRecord> records(kMaxAccounts);
    const int accounts = ParseAccountList(records.data());
    if (accounts < 0)
        return accounts;
    const int index = FindAccount(records.data(), accounts, [&](const AccountRecord& r) {
        return r.UserID == userId && r.Password == password;
    });
    if (index < 0)
        return SetAccountStoreMessage(1, "Wrong user ID or password.");
    // On success returns 0, with the account's group as the message that GetAccountStoreMessage
    // hands out.
    return SetAccountStoreMessage(0, records[static_cast<std::size_t>(index)].Group.c_str());
}

std::string GetAccountStoreInstallationId() {
    // Set by ReadAccountStore on this thread, and empty before that.
    return State().installationId;
}

std::string GetAccountStorePublicId() {
    return State().publicId;
}

std::string GetAccountStoreClassId() {
    // Computed again on each call, so it needs no earlier read of the store.
    return FixedClassId();
}
