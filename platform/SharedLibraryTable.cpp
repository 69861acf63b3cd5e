/*
 * Opens each named library with dlopen, keeping handles parallel to names, and resolves functions
 * from those handles with dlsym. A failed open stops the loop and stores its text in m_error;
 * Symbol adds text only while none is kept yet.
 */
#include "platform/SharedLibraryTable.h"

#include <dlfcn.h>

namespace platform::Internal {

bool SharedLibraryTable::Open(std::span<const std::string> names) {
    m_names.assign(names.begin(), names.end());
    m_handles.assign(names.size(), nullptr);
    for (std::size_t i = 0; i < names.size(); ++i) {
        m_handles[i] = dlopen(names[i].c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!m_handles[i]) {
            const char* why = dlerror();
            m_error = "the " + m_kind + " " + names[i] + " cannot be loaded: " + (why ? why : "not found");
            return false;
        }
    }
    return true;
}

void* SharedLibraryTable::Symbol(std::size_t library, const char* name) {
    if (library >= m_handles.size() || !m_handles[library]) {
        // So a failed Open or an earlier missing function keeps its message, and this lookup still
        // returns null.
        if (m_error.empty())
            m_error = "the " + m_kind + " for " + name + " is not open";
        return nullptr;
    }
    void* address = dlsym(m_handles[library], name);
    if (!address && m_error.empty())
        m_error = "the " + m_kind + " " + m_names[library] + " has no function " + name;
    return address;
}

} // namespace platform::Internal
