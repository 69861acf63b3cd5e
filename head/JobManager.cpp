/*
 * Keeps every manager in a process-wide list, newest first, with one current manager marked by the
 * kCurrent state bit. A manager built while none is current takes that role, and a destroyed
 * current manager passes it to the newest one left. Each manager holds job entries and a cursor
 * that Tick moves round the list, and Erase moves the cursor off an entry before removing it.
 */
#include "head/JobManager.h"

#include <algorithm>

namespace {

std::list<JobManager*>& Managers() {
    static std::list<JobManager*> managers;
    return managers;
}

JobManager* g_current = nullptr;

} // namespace

JobManager::JobManager(const GenericIdentifier<JobManager>& identifier)
    : m_identifier(identifier), m_cursor(m_jobs.end()) {
    Managers().push_front(this);
    if (!g_current)
        MakeCurrent();
}

JobManager::~JobManager() {
    Managers().remove(this);
    if (g_current == this) {
        // Cleared first, so with no managers left none is current.
        g_current = nullptr;
        if (!Managers().empty())
            Managers().front()->MakeCurrent();
    }
    for (auto& container : m_jobs)
        if (GenericJob* job = container.Job(); job && job->Manager() == this)
            job->Detach();
}

JobManager* JobManager::MakeCurrent() {
    JobManager* previous = g_current;
    g_current = this;
    m_state |= kCurrent;
    if (previous && previous != this)
        previous->m_state &= ~kCurrent;
    return previous;
}

bool JobManager::IsIdentifiedBy(const GenericIdentifier<JobManager>& identifier) const {
    return identifier.IsEqual(m_identifier);
}

bool JobManager::IsIdentifiedBy(const JobManager& manager) const {
    return m_identifier.IsEqual(manager.m_identifier);
}

void JobManager::Tick() {
    const auto start = m_cursor;
    do {
        // End wraps to the front, so a cursor at end visits each entry once, and an empty list
        // stops at once.
        m_cursor = m_cursor == m_jobs.end() ? m_jobs.begin() : std::next(m_cursor);
        if (m_cursor != m_jobs.end() && m_cursor->Job() && m_cursor->Job()->IsRunning())
            break;
    } while (m_cursor != start);
    // Checked again because the loop also ends when it returns to its start.
    if (m_cursor != m_jobs.end() && m_cursor->Job() && m_cursor->Job()->IsRunning())
        m_cursor->Job()->Step();
}

void JobManager::AddJob(GenericJob* job) {
    m_jobs.emplace_front(job, nullptr);
}

void JobManager::Erase(std::list<JobContainer>::iterator at) {
    if (m_cursor == at)
        ++m_cursor;
    m_jobs.erase(at);
}

bool JobManager::RemoveJob(GenericJob* job) {
    const JobContainer wanted(job, nullptr);
    // Matched by equality, so the first entry whose job's identifier compares equal goes, and it
    // may hold another job.
    auto at = std::find_if(m_jobs.begin(), m_jobs.end(), [&](const JobContainer& c) { return c == wanted; });
    if (at == m_jobs.end())
        return false;
    Erase(at);
    return true;
}

void JobManager::ForgetJob(GenericJob* job) {
    auto at =
        std::find_if(m_jobs.begin(), m_jobs.end(), [&](const JobContainer& c) { return c.Job() == job; });
    if (at != m_jobs.end())
        Erase(at);
}

JobManager* JobManager::Current() {
    return g_current;
}

JobManager* JobManager::FindManager(GenericJob::ManagerFinder finder) {
    for (JobManager* manager : Managers())
        if (finder(manager))
            return manager;
    return nullptr;
}

bool IsCurrentManager(JobManager* manager) {
    return manager && (manager->GetState() & JobManager::kCurrent) != 0;
}
