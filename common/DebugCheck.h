#pragma once
// A rule the code keeps, checked in the builds without NDEBUG (the sanitizer build): when it is
// broken, what and where go to standard error and the program aborts, so the test that broke it
// fails at the spot. The optimised build compiles the check away.

#ifdef NDEBUG
#define CORVANTA_DEBUG_CHECK(condition, what) ((void)0)
#else
#include <cstdio>
#include <cstdlib>

namespace DebugCheck {
[[noreturn]] inline void Failed(const char* condition, const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: check failed: %s (%s)\n", file, line, what, condition);
    std::fflush(stderr);
    std::abort();
}
} // namespace DebugCheck

#define CORVANTA_DEBUG_CHECK(condition, what)                                                                \
    ((condition) ? (void)0 : ::DebugCheck::Failed(#condition, what, __FILE__, __LINE__))
#endif
