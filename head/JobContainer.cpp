/*
 * Equality for job entries: the same pointers match; otherwise a job is checked against the
 * other's job or identifier, and identifiers against each other.
 */
#include "head/JobContainer.h"

#include "head/GenericJob.h"

bool JobContainer::operator==(const JobContainer& other) const {
    if (m_job == other.m_job && m_identifier == other.m_identifier)
        return true;
    if (m_job) {
        if (other.m_job)
            return m_job->IsIdentifiedBy(*other.m_job);
        if (other.m_identifier)
            return m_job->IsIdentifiedBy(*other.m_identifier);
        // A side holding neither a job nor an identifier matches whatever the other holds.
        return true;
    }
    if (m_identifier) {
        if (other.m_job)
            return other.m_job->IsIdentifiedBy(*m_identifier);
        if (other.m_identifier)
            return m_identifier->IsEqual(*other.m_identifier);
        return true;
    }
    return true;
}
