/*
 * Turns the arguments into a map from option name to values. A name takes the next argument as its
 * first value unless that is itself a name. Later plain arguments join the most recently seen
 * name, and those before any name are dropped.
 */
#include "player/CommandLineOptions.h"

#include <cctype>

bool CCommandLineOptions::IsOptionName(const std::string& arg) {
    // "-" alone and "-5" are not names, so negative numbers can be values.
    return arg.size() >= 2 && arg[0] == '-' && !std::isdigit(static_cast<unsigned char>(arg[1]));
}

int CCommandLineOptions::Parse(int argc, const char* const* argv) {
    m_options.clear();
    std::vector<std::string>* recent = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i] ? argv[i] : "";
        if (!IsOptionName(arg)) {
            if (recent && !arg.empty())
                recent->push_back(arg);
            continue;
        }
        std::vector<std::string> values;
        if (i + 1 < argc && argv[i + 1] && !IsOptionName(argv[i + 1])) {
            // An empty next argument is consumed but not stored.
            if (*argv[i + 1])
                values.push_back(argv[i + 1]);
            ++i;
        }
        // For a repeated name emplace keeps the first entry, and recent points into it.
        auto [it, inserted] = m_options.emplace(arg, std::move(values));
        recent = &it->second;
    }
    return static_cast<int>(m_options.size());
}

std::string CCommandLineOptions::GetValue(const std::string& name, std::size_t index,
                                          const std::string& def) const {
    const auto it = m_options.find(name);
    return it == m_options.end() || index >= it->second.size() ? def : it->second[index];
}
