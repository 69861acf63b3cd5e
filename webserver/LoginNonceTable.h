#pragma once
// CLoginNonceTable: the login nonces the camera issued, by client address. A client proves its
// password with a digest bound to a nonce issued to its address shortly before (LoginDigest); the
// login check spends the nonce that matched.
//
// 10240 entries in a fixed array; a nonce lives 600 s (an entry issued exactly 600 s ago is still
// live). Nonces are random, from 0 to 2^31-1 (plain digits for every reader) and unique among the
// live entries, so no two issues share one and a captured digest cannot log in a second time.
// Times are seconds of the installed clock's local time (common/Clock.h).
//
// Issue and CheckDigest may be called from any thread: one lock is held for the whole of each, and
// never while anything else is waited for.

#include "platform/WinTypes.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class CLoginNonceTable {
public:
    static constexpr int kEntries = 10240;
    static constexpr std::int64_t kLifetime = 600; // seconds

    struct Entry {
        std::string address;
        std::int64_t issueTime = 0; // 0: free (never issued, or spent)
        std::int32_t nonce = 0;
    };

    CLoginNonceTable();
    CLoginNonceTable(const CLoginNonceTable&) = delete;
    CLoginNonceTable& operator=(const CLoginNonceTable&) = delete;

    // Records a new nonce for the address and returns it. The entry is the first free or expired one;
    // when all are live, the oldest (the lowest index among equals).
    std::int64_t Issue(const std::string& address);

    // TRUE when a live nonce of the address makes LoginDigest(user, stored password, nonce) equal the
    // sent digest (blanks at both ends of it ignored; lower-case hex only); that nonce is spent.
    BOOL CheckDigest(const std::string& address, const std::string& user, const std::string& storedPassword,
                     const std::string& sentDigest);

    // A copy of one entry (for inspection).
    Entry GetEntry(int index) const;

    // The nonce as its text is written in replies and digests.
    static std::string NonceText(std::int64_t nonce);

private:
    static std::int64_t Now();

    mutable std::mutex m_lock;
    std::vector<Entry> m_entries;
};

// The one table of the program, made on first use and kept until the process ends.
CLoginNonceTable& TheLoginNonceTable();

// md5hex(md5hex(user ":" password) ":" md5hex(password "=" nonce)), 32 lower-case hex digits each.
std::string LoginDigest(const std::string& user, const std::string& password, const std::string& nonceText);
