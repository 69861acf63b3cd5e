/*
 * Replaces the global operator new and delete with versions built on malloc and free that count
 * every allocation. A process-wide atomic holds the total. A per-thread flag and counter let a
 * CThreadAllocations count only its own thread, and only while one is alive.
 */
#include "tests/support/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::uint64_t> g_allocations{0};
// Set only while at least one CThreadAllocations lives on this thread.
thread_local bool t_counting = false;
// Never reset, so a counter measures from the value it saw at construction.
thread_local std::uint64_t t_allocations = 0;

void* Allocate(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (t_counting)
        ++t_allocations;
    // A zero-byte request still gets a distinct non-null pointer, as operator new must give, since
    // malloc(0) may return null.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
// Every form of delete goes to free because every new came from malloc.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace corvanta::test {

std::uint64_t ProcessAllocations() {
    return g_allocations.load(std::memory_order_relaxed);
}

// Only the outermost counter on a thread clears the flag when destroyed, so nested counters keep
// counting after an inner one ends.
CThreadAllocations::CThreadAllocations() : m_start(t_allocations), m_outer(!t_counting) {
    t_counting = true;
}

CThreadAllocations::~CThreadAllocations() {
    if (m_outer)
        t_counting = false;
}

// For example, a start of 10 and a current count of 13 gives 3.
std::uint64_t CThreadAllocations::Count() const {
    return t_allocations - m_start;
}

} // namespace corvanta::test
