#include "head/GenericJob.h"

#include "head/JobManager.h"

GenericJob::GenericJob(GenericIdentifier<GenericJob>* identifier, JobManager* manager, ManagerFinder finder,
                       bool startNow)
    : m_manager(manager), m_identifier(identifier) {
    if (!m_manager && finder)
        m_manager = JobManager::FindManager(finder);
    if (m_manager)
        m_manager->AddJob(this);
    if (startNow)
        Start();
}

GenericJob::~GenericJob() {
    // This class's Stop and OnStop: the derived parts are gone.
    GenericJob::Stop();
    // By identity: the comparison by identifier would reach this job's identifier, which a derived
    // job has already destroyed.
    if (m_manager)
        m_manager->ForgetJob(this);
}

bool GenericJob::Start() {
    if (!CanStart()) {
        m_state |= kStopped;
        return false;
    }
    m_state &= ~kStopped;
    m_state |= kRunning;
    return true;
}

bool GenericJob::Stop() {
    m_state &= ~kRunning;
    m_state |= kStopped;
    return OnStop();
}

bool GenericJob::IsIdentifiedBy(const GenericIdentifier<GenericJob>& identifier) const {
    return m_identifier && m_identifier->IsEqual(identifier);
}

bool GenericJob::IsIdentifiedBy(const GenericJob& job) const {
    return m_identifier && job.m_identifier && m_identifier->IsEqual(*job.m_identifier);
}
