/*
 * Keeps the fixed array of session entries. Find and FindBySession locate an entry, while Add and
 * AddGuest pick a slot through FindFreeSlot and then Fill, which draws a unique random id. Touch
 * and TouchBySession refresh the activity times, and ExpireSessions frees idle entries, logging
 * guests and telling the listener. m_count follows the entries in use: Fill raises it and
 * ExpireSessions lowers it.
 */
#include "remote/OnlineUserTable.h"

#include "common/SkeyraLog.h"
#include "platform/PrivateFile.h"
#include "webserver/HttpText.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

std::int64_t COnlineUserTable::Now() {
    return static_cast<std::int64_t>(HttpNow());
}

bool COnlineUserTable::IsConsole(const std::string& user, const std::string& address,
                                 BOOL consoleChannel) const {
    // All three conditions must hold; an empty own address never matches.
    return consoleChannel && user == "console" &&
           (address == "127.0.0.1" || (!m_ownAddress.empty() && address == m_ownAddress));
}

int COnlineUserTable::Find(const std::string& user, const std::string& address, BOOL consoleChannel,
                           std::string& group) const {
    if (IsConsole(user, address, consoleChannel)) {
        group = "admin";
        return 0;
    }
    // A linear scan in which the lowest matching index wins.
    for (int i = 0; i < kSlots; ++i) {
        const OnlineUserSlot& s = m_slots[static_cast<std::size_t>(i)];
        if (s.inUse && s.address == address && s.userName == user) {
            group = s.group;
            return i;
        }
    }
    return -1;
}

int COnlineUserTable::Touch(const std::string& user, const std::string& address, BOOL consoleChannel,
                            BOOL poll) {
    // Slot 0 may belong to another user, so the console returns 0 without touching it.
    if (IsConsole(user, address, consoleChannel))
        return 0;
    std::string group;
    const int index = Find(user, address, consoleChannel, group);
    if (index < 0)
        return -1;
    OnlineUserSlot& s = m_slots[static_cast<std::size_t>(index)];
    s.lastAccess = Now();
    if (poll)
        s.lastPoll = s.lastAccess;
    return index;
}

// Only entries in use count, so a freed entry's old id can be drawn again.
bool COnlineUserTable::SessionIdTaken(std::int32_t id) const {
    for (const OnlineUserSlot& s : m_slots)
        if (s.inUse && s.sessionId == id)
            return true;
    return false;
}

int COnlineUserTable::Add(const std::string& user, const std::string& address, BOOL consoleChannel,
                          const std::string& group) {
    std::string found;
    // Refuses a duplicate of user and address, and the console too, since Find answers it.
    if (Find(user, address, consoleChannel, found) >= 0)
        return -1;
    return Fill(FindFreeSlot(group), user, address, group);
}

std::string COnlineUserTable::GuestName(const std::string& user, int index) {
    char digits[16];
    // Example: index 3 gives "03" and 42 gives "42"; indexes stay below kSlots (100), so two
    // digits suffice.
    std::snprintf(digits, sizeof digits, "%02d", index);
    return user + digits;
}

int COnlineUserTable::FindGuest(const std::string& user, const std::string& address) const {
    for (int i = 0; i < kSlots; ++i) {
        const OnlineUserSlot& s = m_slots[static_cast<std::size_t>(i)];
        // The name is compared with the caller's name plus this entry's own index, so "guest" from
        // an address finds "guest05" only in entry 5.
        if (s.inUse && s.group == "guest" && s.address == address && s.userName == GuestName(user, i))
            return i;
    }
    return -1;
}

int COnlineUserTable::AddGuest(const std::string& user, const std::string& address) {
    // Checks the guest cap and that some entry is free before the loop.
    if (FindFreeSlot("guest") < 0)
        return -1;
    // The lowest free entry whose guest name names no other session of the address: requests find
    // their session by name and address, so a guest must never share a name with another user.
    for (int i = 0; i < kSlots; ++i) {
        if (m_slots[static_cast<std::size_t>(i)].inUse)
            continue;
        const std::string name = GuestName(user, i);
        std::string found;
        // Example: entry 2 is free but a session named "guest02" exists at the same address, so
        // the loop moves to the next free entry.
        if (Find(name, address, FALSE, found) < 0)
            return Fill(i, name, address, "guest");
    }
    return -1;
}

int COnlineUserTable::Fill(int index, const std::string& user, const std::string& address,
                           const std::string& group) {
    if (index < 0)
        return -1;
    // A session id nobody can guess, unique among the sessions in use.
    std::int32_t id = 0;
    // A failed random draw abandons the fill with the entry untouched; the mask keeps the id
    // non-negative.
    do {
        std::uint32_t bits = 0;
        if (!platform::RandomBytes(&bits, sizeof bits))
            return -1;
        id = static_cast<std::int32_t>(bits & 0x7FFFFFFFu);
    } while (SessionIdTaken(id));
    OnlineUserSlot& s = m_slots[static_cast<std::size_t>(index)];
    s.userName = user;
    s.address = address;
    s.inUse = 1;
    s.group = group;
    s.loginTime = Now();
    s.lastAccess = s.loginTime;
    s.talk = 0;
    s.lastPoll = Now() - 6;
    s.sessionId = id;
    ++m_count;
    return index;
}

int COnlineUserTable::FindFreeSlot(const std::string& group) const {
    if (group == "guest") {
        // Guests online at once: an entry freed by its guest's expiry takes a new guest.
        int guests = 0;
        // Only guests in use count toward the cap.
        for (const OnlineUserSlot& s : m_slots)
            if (s.inUse && s.group == "guest")
                ++guests;
        if (guests >= kSlots)
            return -1;
    }
    for (int i = 0; i < kSlots; ++i)
        if (!m_slots[static_cast<std::size_t>(i)].inUse)
            return i;
    return -1;
}

int COnlineUserTable::FindBySession(const std::string& user, const std::string& session,
                                    std::string& group) const {
    for (int i = 0; i < kSlots; ++i) {
        const OnlineUserSlot& s = m_slots[static_cast<std::size_t>(i)];
        // The ids are compared as "%d" text, so "012" does not find id 12.
        if (s.inUse && GetSessionText(i) == session && s.userName == user) {
            group = s.group;
            return i;
        }
    }
    return -1;
}

int COnlineUserTable::TouchBySession(const std::string& user, const std::string& session, BOOL poll) {
    std::string group;
    const int index = FindBySession(user, session, group);
    if (index < 0)
        return -1;
    OnlineUserSlot& s = m_slots[static_cast<std::size_t>(index)];
    s.lastAccess = Now();
    if (poll)
        s.lastPoll = s.lastAccess;
    return index;
}

void COnlineUserTable::SetTalk(const std::string& user, const std::string& address, BOOL consoleChannel,
                               int value) {
    // The console's talk value is never stored; GetTalk gives 0 for the console and for an unknown
    // user.
    if (IsConsole(user, address, consoleChannel))
        return;
    std::string group;
    const int index = Find(user, address, consoleChannel, group);
    if (index >= 0)
        m_slots[static_cast<std::size_t>(index)].talk = value;
}

int COnlineUserTable::GetTalk(const std::string& user, const std::string& address,
                              BOOL consoleChannel) const {
    if (IsConsole(user, address, consoleChannel))
        return 0;
    std::string group;
    const int index = Find(user, address, consoleChannel, group);
    return index < 0 ? 0 : m_slots[static_cast<std::size_t>(index)].talk;
}

int COnlineUserTable::ExpireSessions() {
    // Read only when a session is open: the camera expires sessions on every timer tick, and the
    // local time costs a look at the time zone file.
    std::optional<std::int64_t> now;
    int freed = 0;
    for (int i = 0; i < kSlots; ++i) {
        OnlineUserSlot& s = m_slots[static_cast<std::size_t>(i)];
        if (!s.inUse)
            continue;
        // The clock is read once per sweep, at the first entry in use.
        if (!now)
            now = Now();
        // The gap is truncated to 32 bits and its absolute value is taken, so a last access in the
        // future counts too. Example: last access 1000 with now 1700 gives 700, over both limits,
        // so the entry is freed.
        const std::int32_t difference =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(s.lastAccess - *now));
        const std::int64_t idle = std::llabs(static_cast<std::int64_t>(difference));
        const bool guest = s.group == "guest";
        // Exactly 180 s still keeps a guest, and exactly 600 s keeps any other user.
        if (idle <= (guest ? kGuestIdle : kUserIdle))
            continue;
        // The entry is logged while its texts are intact; the listener also sees them after inUse
        // drops.
        if (guest)
            LogExpiredUser(i);
        s.inUse = 0;
        --m_count;
        ++freed;
        if (m_freedListener)
            m_freedListener(s);
    }
    return freed;
}

int COnlineUserTable::LogExpiredUser(int index) {
    const OnlineUserSlot& s = m_slots[static_cast<std::size_t>(index)];
    CSkeyraLog log;
    // One tab-separated line, with each field escaped.
    log.WriteLine(CSkeyraLog::TimeText(HttpNow()) + "\tuserID=" + CSkeyraLog::Escape(s.userName) + "\tIP=" +
                  CSkeyraLog::Escape(s.address) + "\tGroup=" + CSkeyraLog::Escape(s.group) + "\tExpired");
    return 1;
}

std::string COnlineUserTable::GetSessionText(int index) const {
    // Decimal text, e.g. id 12345 gives "12345".
    return std::to_string(m_slots[static_cast<std::size_t>(index)].sessionId);
}
