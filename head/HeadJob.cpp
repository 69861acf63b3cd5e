/*
 * Creates a head job that resets the head engine and begins fixation; each step runs the tracking
 * function while fixating, and stopping or destruction sends link command '!'.
 */
#include "head/HeadJob.h"

#include "common/Clock.h"
#include "head/HeadEngine.h"
#include "head/JobManager.h"

HeadJob::HeadJob(const HeadJobIdentifier& identifier, FixationStepFn fixationStep)
    : GenericJob(&m_ownIdentifier, nullptr, IsCurrentManager, false), m_ownIdentifier(identifier),
      m_fixationStep(std::move(fixationStep)) {
    HeadEngineReset();
    FixateBegin();
}

HeadJob::~HeadJob() {
    HeadJob::OnStop();
}

bool HeadJob::OnStop() {
    HeadLinkCommand('!', 0);
    return true;
}

void HeadJob::Step() {
    if (HeadIsFixating() && m_fixationStep)
        m_fixationStep(HeadFollowedObject(), Manager());
    // Stamped on every step, whether or not anything was tracked.
    m_lastStepTime = timeGetTime();
}
