#pragma once
// The cooperative scheduler of head work: on each Tick exactly one running job makes one step,
// taking the jobs in turn from the newest toward the oldest. Managers are known process-wide (newest
// first) and one of them is current. Everything here runs on the user interface thread.

#include "head/GenericIdentifier.h"
#include "head/GenericJob.h"
#include "head/JobContainer.h"

#include <list>

class JobManager {
public:
    enum State : int { kCurrent = 2 };

    explicit JobManager(const GenericIdentifier<JobManager>& identifier);
    JobManager(const JobManager&) = delete;
    JobManager& operator=(const JobManager&) = delete;
    // The jobs are not destroyed; they are let go, so they never reach back to a dead manager.
    virtual ~JobManager();

    // Returns the previous current manager.
    virtual JobManager* MakeCurrent();
    virtual bool IsIdentifiedBy(const GenericIdentifier<JobManager>& identifier) const;
    virtual bool IsIdentifiedBy(const JobManager& manager) const;
    virtual void Tick();

    void AddJob(GenericJob* job);
    // Removes the first entry equal to the job (head jobs all compare equal).
    bool RemoveJob(GenericJob* job);

    int GetState() const { return m_state; }
    const GenericIdentifier<JobManager>& Identifier() const { return m_identifier; }
    std::size_t JobCount() const { return m_jobs.size(); }

    static JobManager* Current();
    static JobManager* FindManager(GenericJob::ManagerFinder finder);

private:
    friend class GenericJob;
    void Erase(std::list<JobContainer>::iterator at);
    // Removes the job's own entry, found by identity (a job going away).
    void ForgetJob(GenericJob* job);

    GenericIdentifier<JobManager> m_identifier;
    std::list<JobContainer> m_jobs;
    std::list<JobContainer>::iterator m_cursor;
    int m_state = 0;
};

bool IsCurrentManager(JobManager* manager);
