#pragma once
// CSharedBlock<T>: one fixed-size record in a named mapping, the same bytes in every process that
// opens the name. A new mapping starts zero-filled; the mapping lives while any process holds it.
// Created owner-only: the processes that share a record run as one user. The record has no lock:
// the processes agree on one of their own (a named mutex).

#include "platform/NamedMapping.h"
#include "platform/WinTypes.h"

#include <string>

template <typename T> class CSharedBlock {
public:
    static constexpr std::size_t kMaxName = 259;

    CSharedBlock() = default;
    ~CSharedBlock() { Close(); }
    CSharedBlock(const CSharedBlock&) = delete;
    CSharedBlock& operator=(const CSharedBlock&) = delete;

    // Creates the mapping of sizeof(T) bytes or opens the existing one.
    BOOL Create(const std::string& name) {
        Close();
        LONG err = m_mapping.Create(name, sizeof(T));
        m_existed = m_mapping.Existed();
        if (err != ERROR_SUCCESS)
            return FALSE;
        m_size = sizeof(T);
        m_name = name.substr(0, kMaxName);
        return TRUE;
    }
    void Close() {
        m_mapping.Close();
        m_size = 0;
    }
    T* GetView() const { return static_cast<T*>(m_mapping.Data()); }
    BOOL Existed() const { return m_existed ? TRUE : FALSE; }
    const std::string& GetName() const { return m_name; }
    DWORD GetSize() const { return static_cast<DWORD>(m_size); }

private:
    platform::CNamedMapping m_mapping;
    std::string m_name;
    std::size_t m_size = 0;
    bool m_existed = false;
};
