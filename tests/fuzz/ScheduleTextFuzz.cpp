// The stored schedules as CScheduler::LoadFromString reads them, under a fixed key. The first byte
// picks the form of the rest: even, the archive itself, enciphered and written as hex here so that
// the fuzzer reaches the archive reader behind the cipher; odd, the stored text as it stands.
// Whatever loads must store to a text that loads again and stores the same, and the time test of
// every loaded schedule must answer.

#include "common/Buffer.h"
#include "common/Clock.h"
#include "scheduler/Scheduler.h"
#include "scheduler/SchedulerThread.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

const std::string kKey = CScheduler::DefaultKeyText("\\fuzz");

// Two-digit years and "today" depend on the clock: hold it still. Like the scheduler, it lives
// until the process ends, since the paused scheduler thread waits on it.
const CSimulatedClock& Clock() {
    static const CSimulatedClock& clock = *new CSimulatedClock(COleDateTime(2009, 6, 10, 12, 0, 0));
    return clock;
}

std::string Encipher(const std::string& bytes) {
    try {
        CBuffer buffer;
        if (!buffer.Append(bytes) || !buffer.Encrypt(kKey) || !buffer.Char2Hex())
            return {};
        return buffer.GetString();
    } catch (const char*) {
        return {};
    }
}

// A scheduler whose thread does not tick, so that only the input decides what happens.
CScheduler& Scheduler() {
    static CScheduler& scheduler = []() -> CScheduler& {
        InstallClock(&Clock());
        auto* s = new CScheduler;
        s->GetThread()->PostPause();
        s->GetThread()->WaitForState(CThread::STATE_PAUSED, 200);
        return *s;
    }();
    return scheduler;
}

// Empties the list and forgets any text kept from a failed load.
void Clear(CScheduler& scheduler) {
    while (CSchedule* s = scheduler.GetAt(0))
        scheduler.RemoveSchedule(s);
    scheduler.RemoveSchedule(scheduler.AddSchedule(std::make_unique<CSchedule>()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string text = (data[0] & 1) ? rest : Encipher(rest);
    if (text.empty())
        return 0;

    CScheduler& scheduler = Scheduler();
    Clear(scheduler);
    const BOOL loaded = scheduler.LoadFromString(text, kKey);
    if (!loaded || scheduler.IsIncompatible()) {
        // Nothing loaded; the text is kept as it was for the next store.
        if (scheduler.GetCount() != 0 || scheduler.SaveToString(kKey) != text)
            std::abort();
        return 0;
    }
    for (int i = 0; CSchedule* s = scheduler.GetAt(i); ++i) {
        s->IsDateTimeInPattern(COleDateTime(2009, 6, 10, 12, 0, 0));
        s->IsDateTimeInPattern(COleDateTime(2038, 2, 27, 23, 59, 59));
    }
    const std::string stored = scheduler.SaveToString(kKey);
    const int count = scheduler.GetCount();
    Clear(scheduler);
    if (!scheduler.LoadFromString(stored, kKey) || scheduler.IsIncompatible() ||
        scheduler.GetCount() != count || scheduler.SaveToString(kKey) != stored)
        std::abort();
    return 0;
}
