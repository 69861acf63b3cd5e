#pragma once
// The process's list of schedules, its lock and the thread that ticks them (SchedulerThread.h),
// and the stored form of the list: the schedules archived, enciphered with Blowfish under a key
// text and written as upper-case hexadecimal, kept in the camera's setting "schedules".
//
// Without any schedule of a name, that name's feature is on. Each feature has a fixed schedule
// name and the message the camera binds to it (wParam 1 on, 0 off, lParam 0).

#include "scheduler/Schedule.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CArchive;
class CScheduler;
class CSchedulerThread;

// The lock of a scheduler's list: recursive. When a thread other than the tick lets go of it for
// the last time, the tick looks at the list at once, since the holder may have changed a schedule;
// so the tick sleeps until a schedule may switch instead of looking twice a second.
class CSchedulerLock {
public:
    explicit CSchedulerLock(CScheduler& owner) : m_owner(owner) {}
    CSchedulerLock(const CSchedulerLock&) = delete;
    CSchedulerLock& operator=(const CSchedulerLock&) = delete;

    void lock() {
        m_mutex.lock();
        ++m_depth;
    }
    bool try_lock() {
        if (!m_mutex.try_lock())
            return false;
        ++m_depth;
        return true;
    }
    void unlock();

private:
    CScheduler& m_owner;
    std::recursive_mutex m_mutex;
    int m_depth = 0; // written only by the holder
};

// The features with a schedule: the schedule name and the message (WM_USER + 1 to + 7) the
// camera binds to it.
struct ScheduleFeature {
    const char* name;
    UINT message;
};
inline constexpr ScheduleFeature kScheduleFeatures[] = {
    {"SCHEDULE_SOUND_ALARM", 1025},      {"SCHEDULE_FTP_ALARM", 1026},
    {"SCHEDULE_EMAIL_ALARM", 1027},      {"SCHEDULE_PAGER_ALARM", 1028},
    {"SCHEDULE_MOTION_DETECTION", 1029}, {"SCHEDULE_STILLNESS_CAPTURE", 1030},
    {"SCHEDULE_MOTION_CAPTURE", 1031},
};

class CScheduler {
public:
    // The stored format this program writes, and the older one it still reads (which leaves out
    // the day offsets of monthly rules).
    static constexpr const char* kVersion = "0.8.2.320";
    static constexpr const char* kVersionWithoutOffsets = "0.8.2.319";
    // The setting that holds the key text of the stored schedules, and its default value: the
    // camera's registry path joined with its instance text ("\" + instance name).
    static constexpr const char* kKeySetting = "ScheduleKey";
    static std::string DefaultKeyText(const std::string& instanceText);

    // Starts the tick thread at once, over an empty list.
    CScheduler();
    // Stops the thread and waits for its end before it releases the schedules: at most the tick in
    // progress, one pass over the list that waits for nothing but the list's lock (never destroy the
    // scheduler while holding that lock).
    virtual ~CScheduler();
    CScheduler(const CScheduler&) = delete;
    CScheduler& operator=(const CScheduler&) = delete;

    // The lock of the list and of every field of its schedules; a thread may take it again while
    // it holds it. The tick holds it throughout; so must every caller that walks the list or
    // changes a schedule.
    CSchedulerLock& Lock() const { return m_lock; }

    int GetCount() const;
    // Null when the index is not below the count.
    CSchedule* GetAt(int index) const;
    // Takes the schedule over, appends it and makes this its scheduler.
    CSchedule* AddSchedule(std::unique_ptr<CSchedule> schedule);
    // Deletes the schedule when it is in the list; FALSE (nothing deleted) when it is not. Its
    // feature is decided again at the next tick: the other schedules of its name post their state
    // again, and when none is left the feature is switched on.
    BOOL RemoveSchedule(CSchedule* schedule);
    // Binds every schedule of exactly that name to the window and message; creates none.
    int RegisterSchedule(const std::string& name, std::int32_t window, UINT message);
    // The last load met a stored form of another version.
    BOOL IsIncompatible() const { return m_bIncompatible; }

    // The version, the count and every schedule's record. Loading appends the schedules read to
    // the list, all or none (damaged input throws CArchiveException and leaves the list as it
    // was); another version sets the incompatible flag and reads nothing more.
    void Serialize(CArchive& ar);
    // The stored text of the list; "" when it cannot be made (an empty key), which must not
    // replace a stored value. While the list is empty after a load that could not read the
    // stored text, that text is returned unchanged, so it survives until schedules are defined.
    std::string SaveToString(const std::string& key);
    // FALSE for an empty text and for a text that is not upper-case hexadecimal or does not
    // decipher to a complete list (nothing is loaded then); TRUE otherwise, also after a version
    // mismatch (see IsIncompatible).
    BOOL LoadFromString(const std::string& text, const std::string& key);

    CSchedulerThread* GetThread() const { return m_thread.get(); }

private:
    friend class CSchedulerThread;
    friend class CSchedulerLock;

    // A feature whose last schedule was deleted: switched on at the next tick.
    struct PendingSwitchOn {
        std::string name;
        std::int32_t window = 0;
        UINT message = 0;
    };
    // Caller holds the lock.
    void SwitchOnFeaturesWithoutSchedule();
    // The lock was let go of by a thread that may have changed the list: the tick looks again.
    void ListMayHaveChanged();

    mutable CSchedulerLock m_lock{*this};
    std::vector<std::unique_ptr<CSchedule>> m_schedules;
    std::unique_ptr<CSchedulerThread> m_thread;
    BOOL m_bIncompatible = FALSE;
    std::vector<PendingSwitchOn> m_pendingSwitchOn;
    // The stored text that the last load could not read; kept until the list changes.
    std::string m_unreadText;
};
