#pragma once
// Identifiers by which jobs and job managers are found and compared. Each instantiation numbers its
// identifiers from 0 with a counter of its own; a copy keeps the number it copies.

#include <atomic>

template <class T> class GenericIdentifier {
public:
    GenericIdentifier() : m_id(s_counter.fetch_add(1)) {}
    GenericIdentifier(const GenericIdentifier& other) : m_id(other.m_id) {}
    GenericIdentifier& operator=(const GenericIdentifier& other) {
        m_id = other.m_id;
        return *this;
    }
    virtual ~GenericIdentifier() = default;

    virtual int GetKind() const { return 0; }
    virtual int GetId() const { return m_id; }
    virtual bool IsEqual(const GenericIdentifier& other) const { return other.GetId() == m_id; }

private:
    int m_id;
    static inline std::atomic<int> s_counter{0};
};

class GenericJob;
class JobManager;
