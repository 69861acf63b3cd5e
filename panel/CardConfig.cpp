/*
 * Starts the card tool in its own folder and waits for it; a tool still running at the timeout is
 * terminated, and a failed start reports NotStarted.
 */
#include "panel/CardConfig.h"

#include "platform/Process.h"

CardConfigResult LaunchCardConfig(const std::string& folder, DWORD waitMs) {
    platform::CProcess process;
    if (!process.Start({folder + "/inputra"}, folder))
        return CardConfigResult::NotStarted;
    if (process.Wait(waitMs) == WAIT_OBJECT_0)
        return CardConfigResult::Ended;
    process.Terminate();
    return CardConfigResult::Killed;
}
