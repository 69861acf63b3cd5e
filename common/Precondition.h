#pragma once
// CORVANTA_PRECONDITION(condition, rule): a rule that a function's comment states ("GUI thread
// only", "lock held"), checked wherever the build keeps its checks: every build without NDEBUG,
// such as the sanitizer build CI runs. A broken rule writes the rule, the condition and the place to
// stderr and aborts, so the test or run that broke it fails where it did. The optimised build
// (NDEBUG) compiles the check away without evaluating the condition.

// Writes the broken rule and aborts.
[[noreturn]] void PreconditionFailed(const char* condition, const char* rule, const char* file, int line);

// Whether the calling thread is the GUI thread (the application object's); true while there is no
// application object.
bool IsGuiThread();

#ifdef NDEBUG
#define CORVANTA_PRECONDITION(condition, rule) static_cast<void>(sizeof(static_cast<bool>(condition)))
#else
#define CORVANTA_PRECONDITION(condition, rule)                                                               \
    (static_cast<bool>(condition) ? static_cast<void>(0)                                                     \
                                  : PreconditionFailed(#condition, rule, __FILE__, __LINE__))
#endif
