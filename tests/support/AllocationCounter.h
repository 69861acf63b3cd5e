#pragma once
// Counts the allocations made through operator new, for tests and benchmarks that check a path
// allocates nothing (or little). Linking corvanta_alloccount replaces the program's operator new
// and delete with counting ones over malloc and free.

#include <cstdint>

namespace corvanta::test {

// Every allocation of the process since it started.
std::uint64_t ProcessAllocations();

// Counts the allocations of the thread that made it, while it lives.
class CThreadAllocations {
public:
    CThreadAllocations();
    ~CThreadAllocations();
    CThreadAllocations(const CThreadAllocations&) = delete;
    CThreadAllocations& operator=(const CThreadAllocations&) = delete;

    std::uint64_t Count() const;

private:
    std::uint64_t m_start = 0;
    bool m_outer = false;
};

} // namespace corvanta::test
