#pragma once
// The loading that libraries opened on first use share (the codec libraries, libcurl): open a list
// of libraries by soname and look up the functions a table names in them, with one error text for a
// library or a function that is missing. The tables themselves and when they are loaded belong to
// their users.

#include <cstddef>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace platform::Internal {

class SharedLibraryTable {
public:
    // kind names the libraries in errors ("codec library", ...).
    explicit SharedLibraryTable(std::string kind) : m_kind(std::move(kind)) {}

    // Opens every library in order (binding every symbol at once, none into the global scope). False
    // at the first that cannot be opened, with Error naming it. What was opened stays loaded:
    // closing it would give back little, and what the libraries' dependencies allocate when loaded
    // would then look leaked to the leak checker.
    bool Open(std::span<const std::string> names);

    // Sets function to the one called name in the library at index (of Open's list); null, and the
    // first such error kept, when the library lacks it.
    template <class Function> void Find(std::size_t library, const char* name, Function*& function) {
        function = reinterpret_cast<Function*>(Symbol(library, name));
    }

    // Whether every library opened and every function was found.
    bool Complete() const { return m_error.empty(); }
    const std::string& Error() const { return m_error; }

private:
    void* Symbol(std::size_t library, const char* name);

    std::string m_kind;
    std::vector<std::string> m_names;
    std::vector<void*> m_handles;
    std::string m_error;
};

} // namespace platform::Internal
