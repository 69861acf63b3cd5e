#pragma once
// CORVANTA_THREAD_SANITIZER is 1 in a build with ThreadSanitizer, by either compiler: GCC defines
// __SANITIZE_THREAD__, clang (before 20) only answers __has_feature.

#if defined(__SANITIZE_THREAD__)
#define CORVANTA_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define CORVANTA_THREAD_SANITIZER 1
#endif
#endif
#ifndef CORVANTA_THREAD_SANITIZER
#define CORVANTA_THREAD_SANITIZER 0
#endif
