// The main window's parts live in objects of their own that reach the window only through narrow
// interfaces. This keeps them from growing back into it: no file of camera/ outside the window's own
// (TransparentWnd*.{h,cpp}) includes the window's header, except the ones listed, which still do
// today and leave the list as they are cut loose. The table of docs/camera-window.md that tells
// which part took which of the window's methods is held to the code the same way.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::set<std::string> kStillIncluding = {
    "CameraCommandHandlers.cpp", "CameraHttpHandlers.cpp",  "ImageCommands.cpp", "OcelApp.cpp",
    "RemoteHeadAccess.cpp",      "SystemCommandAccess.cpp", "main.cpp",
};

bool IncludesWindowHeader(const std::filesystem::path& file) {
    static const std::regex include(R"(^\s*#\s*include\s*[<"](camera/)?TransparentWnd\.h[>"])");
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (std::regex_search(line, include))
            return true;
    return false;
}

std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Cells(const std::string& row) {
    std::vector<std::string> cells;
    std::string cell;
    for (std::size_t i = 1; i < row.size(); ++i) {
        if (row[i] == '|') {
            cells.push_back(cell);
            cell.clear();
        } else {
            cell += row[i];
        }
    }
    return cells;
}

// The names a cell sets in backticks.
std::vector<std::string> Names(const std::string& cell) {
    static const std::regex name("`([A-Za-z_][A-Za-z0-9_]*)(?:::[A-Za-z_][A-Za-z0-9_]*)?`");
    std::vector<std::string> names;
    for (std::sregex_iterator it(cell.begin(), cell.end(), name), end; it != end; ++it)
        names.push_back((*it)[1]);
    return names;
}

bool IsNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

bool HasWord(const std::string& text, const std::string& word) {
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        if ((at == 0 || !IsNameChar(text[at - 1])) &&
            (at + word.size() == text.size() || !IsNameChar(text[at + word.size()])))
            return true;
    return false;
}

} // namespace

// Each row names the window's methods that a part took over, the part and its header. The header
// exists and declares the part; every method named is still there, in the part's header or source
// or as the window's forwarder in its header. A rename or a move that leaves the table behind fails.
TEST(WindowBoundary, TheDocumentsTableOfTheWindowsPartsNamesWhatTheCodeHas) {
    const std::filesystem::path top(CORVANTA_SOURCE_DIR);
    const std::string window = ReadFile(top / "camera" / "TransparentWnd.h");
    ASSERT_FALSE(window.empty());
    std::ifstream doc(top / "docs" / "camera-window.md");
    ASSERT_TRUE(doc.good());
    bool inTable = false;
    int rows = 0;
    for (std::string line; std::getline(doc, line);) {
        if (line.rfind("| window method | part | file |", 0) == 0) {
            inTable = true;
            continue;
        }
        if (!inTable || line.rfind("|---", 0) == 0)
            continue;
        if (line.rfind("|", 0) != 0)
            break;
        const std::vector<std::string> cells = Cells(line);
        ASSERT_EQ(cells.size(), 3u) << line;
        static const std::regex header(R"(camera/[A-Za-z0-9_]+\.h)");
        std::smatch path;
        if (!std::regex_search(cells[2], path, header))
            continue; // the window's own files: the rest
        ++rows;
        const std::filesystem::path file = top / path.str();
        const std::string part = ReadFile(file);
        ASSERT_FALSE(part.empty()) << path.str() << " named by the table does not exist";
        std::filesystem::path source = file;
        const std::string code = part + ReadFile(source.replace_extension(".cpp"));
        const std::vector<std::string> partNames = Names(cells[1]);
        ASSERT_FALSE(partNames.empty()) << line;
        EXPECT_TRUE(std::regex_search(part, std::regex("(class|struct)\\s+" + partNames.front() + "\\b")))
            << path.str() << " does not declare " << partNames.front();
        for (const std::string& method : Names(cells[0]))
            EXPECT_TRUE(HasWord(code, method) || HasWord(window, method))
                << method << " is neither in " << path.str() << " nor the window's header";
    }
    EXPECT_GT(rows, 0) << "no table of the window's parts in docs/camera-window.md";
}

TEST(WindowBoundary, OnlyTheWindowsOwnFilesAndTheListedOnesIncludeItsHeader) {
    const std::filesystem::path folder = std::filesystem::path(CORVANTA_SOURCE_DIR) / "camera";
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    std::set<std::string> including;
    int sources = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp"))
            continue;
        ++sources;
        if (name.rfind("TransparentWnd", 0) != 0 && IncludesWindowHeader(entry.path()))
            including.insert(name);
    }
    ASSERT_GT(sources, 0);
    // A new file that includes the header shows here; so does a listed one that no longer does, so
    // the list only ever shrinks.
    EXPECT_EQ(including, kStillIncluding);
}
