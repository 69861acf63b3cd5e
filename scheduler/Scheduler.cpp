#include "scheduler/Scheduler.h"

#include "common/Archive.h"
#include "common/Buffer.h"
#include "common/CameraRecordsKey.h"
#include "scheduler/SchedulePost.h"
#include "scheduler/SchedulerThread.h"

#include <algorithm>

namespace {

// The smallest record a schedule can have: every string empty, no interval, empty date lists.
constexpr std::size_t MinRecordBytes(UINT schema) {
    const std::size_t strings = 3;                       // name, start and end date texts
    const std::size_t kinds = 5 * 2;                     // type, range, daily, monthly, yearly kinds
    const std::size_t numbers = (1 + 1 + 9 + 5 + 6) * 4; // interval count, occurrences, the rest
    const std::size_t lists = 2 * 2;
    const std::size_t offsets = schema >= CFPSRecurringDates::kSchemaWithOffsets ? 5 * 4 : 0;
    return strings + kinds + numbers + lists + offsets;
}

bool IsUpperHex(const std::string& text) {
    return text.size() % 2 == 0 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
           });
}

// The archive bytes behind a stored text; false when the text is not upper-case hexadecimal or
// cannot be deciphered.
bool Decipher(const std::string& text, const std::string& key, std::string& bytes) {
    if (!IsUpperHex(text) || key.empty())
        return false;
    try {
        CBuffer buffer;
        if (!buffer.Append(text) || !buffer.Hex2Char() || !buffer.Decrypt(key))
            return false;
        bytes.assign(reinterpret_cast<const char*>(buffer.GetData()),
                     static_cast<std::size_t>(buffer.GetLength()));
        return true;
    } catch (const char*) {
        return false;
    }
}

} // namespace

std::string CScheduler::DefaultKeyText(const std::string& instanceText) {
    return kCameraRecordsKey + instanceText;
}

void CSchedulerLock::unlock() {
    const bool last = --m_depth == 0;
    m_mutex.unlock();
    if (last)
        m_owner.ListMayHaveChanged();
}

CScheduler::CScheduler() : m_thread(std::make_unique<CSchedulerThread>(this, 0)) {
    m_thread->Start();
}

void CScheduler::ListMayHaveChanged() {
    // The tick's own release changed nothing it has not seen. The thread is there for the
    // scheduler's life but its end: the destructor stops it while no other thread uses the list.
    if (!CSchedulerThread::IsTicking() && m_thread)
        m_thread->PostCommand(CSchedulerThread::CMD_LOOK_AGAIN);
}

CScheduler::~CScheduler() {
    // The tick reads the list: the thread ends before the list goes, however long its pass takes.
    m_thread->StopAndWaitForEnd();
    m_thread.reset();
}

int CScheduler::GetCount() const {
    std::lock_guard guard(m_lock);
    return static_cast<int>(m_schedules.size());
}

CSchedule* CScheduler::GetAt(int index) const {
    std::lock_guard guard(m_lock);
    if (index < 0 || index >= static_cast<int>(m_schedules.size()))
        return nullptr;
    return m_schedules[static_cast<std::size_t>(index)].get();
}

CSchedule* CScheduler::AddSchedule(std::unique_ptr<CSchedule> schedule) {
    std::lock_guard guard(m_lock);
    schedule->SetScheduler(this);
    m_schedules.push_back(std::move(schedule));
    m_unreadText.clear();
    return m_schedules.back().get();
}

BOOL CScheduler::RemoveSchedule(CSchedule* schedule) {
    std::lock_guard guard(m_lock);
    const auto found = std::find_if(m_schedules.begin(), m_schedules.end(),
                                    [schedule](const auto& s) { return s.get() == schedule; });
    if (found == m_schedules.end())
        return FALSE;
    const PendingSwitchOn feature{schedule->GetName(), schedule->GetWindow(), schedule->GetMessage()};
    m_schedules.erase(found);
    m_unreadText.clear();
    // The deleted schedule may have been the one that held its feature off (or on): let the
    // others of its name report again, or switch the feature on when none is left.
    bool left = false;
    for (const auto& s : m_schedules) {
        if (s->GetName() == feature.name) {
            s->SetState(0);
            left = true;
        }
    }
    if (!left && feature.window != 0) {
        std::erase_if(m_pendingSwitchOn, [&](const PendingSwitchOn& p) { return p.name == feature.name; });
        m_pendingSwitchOn.push_back(feature);
    }
    return TRUE;
}

int CScheduler::RegisterSchedule(const std::string& name, std::int32_t window, UINT message) {
    std::lock_guard guard(m_lock);
    for (const auto& s : m_schedules) {
        if (s->GetName() == name) {
            s->SetWindow(window);
            s->SetMessage(message);
        }
    }
    return 0;
}

void CScheduler::SwitchOnFeaturesWithoutSchedule() {
    std::erase_if(m_pendingSwitchOn, [this](const PendingSwitchOn& p) {
        // A bound schedule of the name reports the feature's state itself.
        for (const auto& s : m_schedules) {
            if (s->GetName() == p.name && s->GetWindow() != 0)
                return true;
        }
        return PostScheduleMessage(p.window, p.message, 1, 0) != FALSE;
    });
}

void CScheduler::Serialize(CArchive& ar) {
    std::lock_guard guard(m_lock);
    m_bIncompatible = FALSE;
    if (ar.IsStoring()) {
        ar.SetSchema(CFPSRecurringDates::kSchemaWithOffsets);
        ar.WriteString(kVersion);
        ar.WriteDWord(static_cast<DWORD>(m_schedules.size()));
        for (const auto& s : m_schedules)
            s->Serialize(ar);
        return;
    }
    const std::string version = ar.ReadString();
    if (version == kVersion) {
        ar.SetSchema(CFPSRecurringDates::kSchemaWithOffsets);
    } else if (version == kVersionWithoutOffsets) {
        ar.SetSchema(CFPSRecurringDates::kSchemaWithoutOffsets);
    } else {
        m_bIncompatible = TRUE;
        return;
    }
    const DWORD count = ar.ReadDWord();
    ar.CheckFits(count, MinRecordBytes(ar.GetSchema()));
    std::vector<std::unique_ptr<CSchedule>> loaded;
    loaded.reserve(count);
    for (DWORD i = 0; i < count; ++i) {
        loaded.push_back(std::make_unique<CSchedule>());
        loaded.back()->Serialize(ar);
    }
    for (auto& s : loaded) {
        s->SetScheduler(this);
        m_schedules.push_back(std::move(s));
    }
}

std::string CScheduler::SaveToString(const std::string& key) {
    CArchive ar;
    {
        std::lock_guard guard(m_lock);
        if (m_schedules.empty() && !m_unreadText.empty())
            return m_unreadText;
        if (key.empty())
            return {};
        Serialize(ar);
    }
    try {
        CBuffer buffer;
        if (!buffer.Append(ar.GetBytes()) || !buffer.Encrypt(key) || !buffer.Char2Hex())
            return {};
        return std::string(reinterpret_cast<const char*>(buffer.GetData()),
                           static_cast<std::size_t>(buffer.GetLength()));
    } catch (const char*) {
        return {};
    }
}

BOOL CScheduler::LoadFromString(const std::string& text, const std::string& key) {
    if (text.empty())
        return FALSE;
    std::lock_guard guard(m_lock);
    std::string bytes;
    if (!Decipher(text, key, bytes)) {
        m_unreadText = text;
        return FALSE;
    }
    CArchive ar(std::move(bytes));
    try {
        Serialize(ar);
    } catch (const CArchiveException&) {
        m_unreadText = text;
        return FALSE;
    }
    m_unreadText = m_bIncompatible ? text : std::string();
    return TRUE;
}
