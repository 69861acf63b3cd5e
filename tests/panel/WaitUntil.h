#pragma once
// The panel tests' wait: this thread's events run until a condition holds, 30 s at the most unless
// told otherwise.

#include "tests/support/WaitFor.h"

inline bool WaitUntil(const std::function<bool()>& pred, int timeoutMs = 30000) {
    return corvanta::test::WaitFor(pred, timeoutMs);
}
