#pragma once
// One entry of a job manager's list: a job, an identifier, or both (it owns neither). Entries are
// found by the equality below, which compares jobs by their identifiers.

#include "head/GenericIdentifier.h"

class GenericJob;

class JobContainer {
public:
    JobContainer(GenericJob* job, const GenericIdentifier<GenericJob>* identifier)
        : m_job(job), m_identifier(identifier) {}
    virtual ~JobContainer() = default;
    JobContainer(const JobContainer&) = default;
    JobContainer& operator=(const JobContainer&) = default;

    bool operator==(const JobContainer& other) const;

    GenericJob* Job() const { return m_job; }
    const GenericIdentifier<GenericJob>* Identifier() const { return m_identifier; }

private:
    GenericJob* m_job;
    const GenericIdentifier<GenericJob>* m_identifier;
};
