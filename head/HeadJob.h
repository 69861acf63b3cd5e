#pragma once
// The one kind of job the program runs: while the head engine is fixating, each step is one tracking
// step for the followed object. The tracking step is handed in as a function (the tracking loop's
// FixationStep); without one a step only notes its time.

#include "head/GenericJob.h"
#include "head/HeadJobIdentifier.h"

#include <cstdint>
#include <functional>

class HeadJob : public GenericJob {
public:
    // (object id, manager) -> 1 when the tracker found the object.
    using FixationStepFn = std::function<int(int objectId, JobManager* manager)>;

    // Joins the current manager (not started), resets the head engine and begins fixation.
    explicit HeadJob(const HeadJobIdentifier& identifier, FixationStepFn fixationStep = {});
    ~HeadJob() override;

    bool OnStop() override;
    void Step() override;

    std::uint32_t LastStepTime() const { return m_lastStepTime; }

private:
    HeadJobIdentifier m_ownIdentifier;
    std::uint32_t m_lastStepTime = 0;
    FixationStepFn m_fixationStep;
};
