#pragma once
// COnlineUserTable: the remote users logged in to the camera, and from which address. Each remote
// request finds its session here by user name and address (the viewer applet also by session id),
// learns the session's group and refreshes the session's activity time; a sweep on the main
// window's timer frees idle sessions (guests after 180 s, everybody else after 600 s). The main
// window owns one; it is used on the UI thread only.
//
// The console: the user name "console" from 127.0.0.1 or the camera's own address, on a channel
// proven to be the camera user's own (consoleChannel). It never occupies an entry; every lookup
// answers it at once as "admin". On any other channel "console" is an ordinary name, since every
// local user shares 127.0.0.1.
//
// Session ids are random, from 0 to 2^31-1, unique among the entries in use and fixed for an
// entry's life; they travel as "%d" text. Times are seconds since 1970 of the installed clock
// (common/Clock.h).

#include "platform/WinTypes.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

struct OnlineUserSlot {
    std::string userName;
    std::string group; // "admin", "track", "remotecontrol", "video", "guest" or empty
    std::string address;
    std::int32_t talk = 0;
    std::int64_t loginTime = 0;
    std::int64_t lastAccess = 0;
    std::int64_t lastPoll = 0;
    std::int32_t inUse = 0;
    std::int32_t sessionId = 0;
};

class COnlineUserTable {
public:
    static constexpr int kSlots = 100;
    static constexpr std::int64_t kGuestIdle = 180; // seconds
    static constexpr std::int64_t kUserIdle = 600;

    COnlineUserTable() = default;

    // The address the camera determined when it started its servers (the console rule's second
    // address); empty counts as none.
    void SetOwnAddress(const std::string& address) { m_ownAddress = address; }
    const std::string& GetOwnAddress() const { return m_ownAddress; }

    bool IsConsole(const std::string& user, const std::string& address, BOOL consoleChannel) const;
    // The entry of the user at the address (0 and "admin" for the console), or -1 (group unchanged).
    int Find(const std::string& user, const std::string& address, BOOL consoleChannel,
             std::string& group) const;
    // Find, then the last access is now (and the last poll too with the poll flag). The console: 0,
    // nothing changes.
    int Touch(const std::string& user, const std::string& address, BOOL consoleChannel, BOOL poll);
    // A new entry for the user at the address, or -1 when the user has one (the console too) or none
    // is free.
    int Add(const std::string& user, const std::string& address, BOOL consoleChannel,
            const std::string& group);
    // The entry of a guest that logged in by that name from the address: group "guest", named by the
    // name and its index ("%02d"); -1 when there is none.
    int FindGuest(const std::string& user, const std::string& address) const;
    // A new guest entry, named by the name and its index, even when the user has entries: the
    // lowest free entry whose name names no other entry of the address. -1 when none is free (see
    // FindFreeSlot).
    int AddGuest(const std::string& user, const std::string& address);
    // A guest's name in entry index: the name followed by the index in two digits.
    static std::string GuestName(const std::string& user, int index);
    // The lowest free entry, or -1; a guest also gets -1 while 100 guests are online.
    int FindFreeSlot(const std::string& group) const;
    // The entry in use with that session id text and user name, or -1. No console rule here.
    int FindBySession(const std::string& user, const std::string& session, std::string& group) const;
    int TouchBySession(const std::string& user, const std::string& session, BOOL poll);
    void SetTalk(const std::string& user, const std::string& address, BOOL consoleChannel, int value);
    int GetTalk(const std::string& user, const std::string& address, BOOL consoleChannel) const;
    // Frees the idle entries; returns how many. A guest's entry is logged as expired first, and the
    // freed-entry listener hears of each entry once it is free.
    int ExpireSessions();
    // Told of each entry the sweep frees, its texts still in place: what is kept for a session by
    // its name (the message board's place) must go with it, since a freed guest entry hands its
    // name to the next guest. One listener (empty for none); it must not change the table.
    using FreedListener = std::function<void(const OnlineUserSlot&)>;
    void SetFreedListener(FreedListener listener) { m_freedListener = std::move(listener); }
    // Writes the expiry line of the entry to the program log; returns 1.
    int LogExpiredUser(int index);

    // The entry's session id as text ("%d").
    std::string GetSessionText(int index) const;
    const OnlineUserSlot& GetSlot(int index) const { return m_slots[static_cast<std::size_t>(index)]; }
    // Read by the online users thread's directory post while the GUI thread adds and frees entries.
    int GetCount() const { return m_count.load(std::memory_order_relaxed); }

    // Now, in seconds since 1970, from the installed clock.
    static std::int64_t Now();

private:
    bool SessionIdTaken(std::int32_t id) const;
    // Fills the free entry index for a new session; returns it, or -1 (index -1, no session id).
    int Fill(int index, const std::string& user, const std::string& address, const std::string& group);

    std::array<OnlineUserSlot, kSlots> m_slots{};
    std::atomic<std::int32_t> m_count{0};
    std::string m_ownAddress;
    FreedListener m_freedListener;
};
