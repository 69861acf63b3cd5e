#pragma once
// A job of the cooperative head scheduler: something with a Step that a JobManager runs, one step
// per tick, while the job is running. All on the user interface thread.

#include "head/GenericIdentifier.h"

class JobManager;

class GenericJob {
public:
    enum State : int {
        kCreated = 1,
        kRunning = 4,
        kStopped = 8, // stopped, or refused to start
    };
    using ManagerFinder = bool (*)(JobManager* manager);

    // Without a manager, the first manager of the process-wide list (newest first) for which the
    // finder holds takes the job; with none, the job is never stepped.
    GenericJob(GenericIdentifier<GenericJob>* identifier, JobManager* manager, ManagerFinder finder,
               bool startNow);
    GenericJob(const GenericJob&) = delete;
    GenericJob& operator=(const GenericJob&) = delete;

    virtual bool CanStart() { return true; }
    virtual bool OnStop() { return true; }
    virtual ~GenericJob();
    virtual void Step() = 0;
    virtual bool Start();
    virtual bool Stop();
    virtual bool IsRunning() const { return (m_state & kRunning) != 0; }
    virtual bool IsIdentifiedBy(const GenericIdentifier<GenericJob>& identifier) const;
    virtual bool IsIdentifiedBy(const GenericJob& job) const;

    JobManager* Manager() const { return m_manager; }
    int GetState() const { return m_state; }
    const GenericIdentifier<GenericJob>* Identifier() const { return m_identifier; }

private:
    friend class JobManager;
    // A manager that goes away first lets go of its jobs.
    void Detach() { m_manager = nullptr; }

    JobManager* m_manager = nullptr;
    GenericIdentifier<GenericJob>* m_identifier = nullptr;
    int m_state = kCreated;
};
