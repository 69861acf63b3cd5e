/*
 * Keeps login nonces in a fixed table under one mutex. Issue places a fresh random nonce for a
 * client address, and the client answers with LoginDigest over its user, its password and that
 * nonce. CheckDigest then looks for a live nonce of the same address that reproduces the digest,
 * and frees that entry. An entry is reused once it is spent or older than the lifetime, so the
 * table never grows.
 */
#include "webserver/LoginNonceTable.h"

#include "common/Clock.h"
#include "common/Helpers.h"
#include "platform/PrivateFile.h"

#include <ctime>

namespace {

// A random nonce from 0 to 2^31-1; -1 when the kernel gives no random bytes.
std::int64_t RandomNonce() {
    std::uint32_t bits = 0;
    if (!platform::RandomBytes(&bits, sizeof bits))
        return -1;
    return static_cast<std::int64_t>(bits & 0x7FFFFFFFu);
}

} // namespace

CLoginNonceTable::CLoginNonceTable() : m_entries(kEntries) {}

std::int64_t CLoginNonceTable::Now() {
    return TheClock().NowSeconds();
}

std::int64_t CLoginNonceTable::Issue(const std::string& address) {
    std::lock_guard lock(m_lock);
    const std::int64_t t = Now();
    // The loop repeats only when the random value equals a live nonce; each repeat draws a new
    // value.
    for (;;) {
        const std::int64_t nonce = RandomNonce();
        if (nonce < 0)
            return -1;
        // One walk finds the entry to use and whether a live entry already holds this nonce.
        int candidate = 0;
        std::int64_t candidateTime = t;
        int chosen = -1;
        bool taken = false;
        for (int i = 0; i < kEntries; ++i) {
            const Entry& e = m_entries[static_cast<std::size_t>(i)];
            // The oldest entry is tracked only until a free one turns up, and it is used when
            // every entry is live. If all entries were issued this same second, none is older than
            // t and entry 0 is taken.
            if (chosen < 0 && e.issueTime < candidateTime) {
                candidate = i;
                candidateTime = e.issueTime;
            }
            // Expiry is strict: an entry issued at 1000 is live at 1600 and reusable at 1601.
            const bool reusable = e.issueTime == 0 || e.issueTime + kLifetime < t;
            if (reusable) {
                if (chosen < 0)
                    chosen = i;
            } else if (e.nonce == nonce) {
                taken = true;
                break;
            }
        }
        if (taken)
            continue;
        if (chosen < 0)
            chosen = candidate;
        Entry& e = m_entries[static_cast<std::size_t>(chosen)];
        e.address = address;
        e.issueTime = t;
        e.nonce = static_cast<std::int32_t>(nonce);
        return nonce;
    }
}

BOOL CLoginNonceTable::CheckDigest(const std::string& address, const std::string& user,
                                   const std::string& storedPassword, const std::string& sentDigest) {
    const std::string sent = TrimBlanks(sentDigest);
    // The digest's first half does not depend on the nonce.
    const std::string a = Md5HexDigest(user + ":" + storedPassword);
    // The user:password half is hashed before this lock is taken, since it does not depend on any
    // entry.
    std::lock_guard lock(m_lock);
    const std::int64_t t = Now();
    for (Entry& e : m_entries) {
        if (e.issueTime == 0 || e.issueTime + kLifetime < t || e.address != address)
            continue;
        const std::string b = Md5HexDigest(storedPassword + "=" + NonceText(e.nonce));
        if (Md5HexDigest(a + ":" + b) == sent) {
            e.issueTime = 0;
            return TRUE;
        }
    }
    return FALSE;
}

CLoginNonceTable::Entry CLoginNonceTable::GetEntry(int index) const {
    std::lock_guard lock(m_lock);
    if (index < 0 || index >= kEntries)
        return {};
    return m_entries[static_cast<std::size_t>(index)];
}

std::string CLoginNonceTable::NonceText(std::int64_t nonce) {
    // For the nonces Issue gives (0 to 2^31-1) the casts leave the value unchanged; for example,
    // 12345 gives "12345".
    return std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(nonce)));
}

CLoginNonceTable& TheLoginNonceTable() {
    static CLoginNonceTable table;
    return table;
}

std::string LoginDigest(const std::string& user, const std::string& password, const std::string& nonceText) {
    return Md5HexDigest(Md5HexDigest(user + ":" + password) + ":" + Md5HexDigest(password + "=" + nonceText));
}
