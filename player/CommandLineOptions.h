#pragma once
// CCommandLineOptions: the player's arguments as options, each a name beginning with "-" and its
// values. "-5" is a value, not a name. A name seen again keeps its first entry; plain arguments
// after it still join the most recent name's values.

#include <map>
#include <string>
#include <vector>

class CCommandLineOptions {
public:
    // Parses the arguments after the program name; the number of distinct names stored.
    int Parse(int argc, const char* const* argv);
    // The index-th value of name, or def when there is none.
    std::string GetValue(const std::string& name, std::size_t index, const std::string& def) const;
    bool Has(const std::string& name) const { return m_options.count(name) != 0; }
    std::size_t Count() const { return m_options.size(); }

    static bool IsOptionName(const std::string& arg);

private:
    std::map<std::string, std::vector<std::string>> m_options;
};
