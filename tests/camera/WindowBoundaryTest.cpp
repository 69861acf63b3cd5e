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

// The names a cell sets in backticks, as written ("Name" or "Class::Name").
std::vector<std::string> Names(const std::string& cell) {
    static const std::regex name("`([A-Za-z_][A-Za-z0-9_]*(?:::[A-Za-z_][A-Za-z0-9_]*)?)`");
    std::vector<std::string> names;
    for (std::sregex_iterator it(cell.begin(), cell.end(), name), end; it != end; ++it)
        names.push_back((*it)[1]);
    return names;
}

// The code of a source without its comments: a name a comment mentions is not declared.
std::string WithoutComments(const std::string& text) {
    std::string code;
    for (std::size_t at = 0; at < text.size();) {
        if (text.compare(at, 2, "//") == 0) {
            at = text.find('\n', at);
            at = at == std::string::npos ? text.size() : at;
        } else if (text.compare(at, 2, "/*") == 0) {
            at = text.find("*/", at + 2);
            at = at == std::string::npos ? text.size() : at + 2;
        } else {
            code += text[at++];
        }
    }
    return code;
}

// The code declares the name: as a method or function (a line that starts with its type and then
// the name, as a declaration does and a call does not), or as a class the code declares or derives
// from.
bool Declares(const std::string& code, const std::string& name) {
    const std::regex method(R"(^\s*(?!return\b)(?:[A-Za-z_<][\w:<>,]*[\s*&]+)+)" + name + R"(\s*\()");
    const std::regex type(R"(\b(?:class|struct|public)\s+)" + name + R"(\b)");
    std::istringstream lines(code);
    for (std::string line; std::getline(lines, line);)
        if (line.find(name) != std::string::npos &&
            (std::regex_search(line, method) || std::regex_search(line, type)))
            return true;
    return false;
}

} // namespace

// Each row names the window's methods that a part took over, the part and its header. The header
// exists and declares the part, and declares every method the row names (under the part's own name
// where the window's differs). A method the window keeps itself is written `CTransparentWnd::Name`
// and is declared in the window's header. A rename or a move that leaves the table behind fails,
// and so does a row that names a method of another part or of the window as its part's.
TEST(WindowBoundary, TheDocumentsTableOfTheWindowsPartsNamesWhatTheCodeHas) {
    const std::filesystem::path top(CORVANTA_SOURCE_DIR);
    const std::string window = WithoutComments(ReadFile(top / "camera" / "TransparentWnd.h"));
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
        const std::string part = WithoutComments(ReadFile(top / path.str()));
        ASSERT_FALSE(part.empty()) << path.str() << " named by the table does not exist";
        const std::vector<std::string> partNames = Names(cells[1]);
        ASSERT_FALSE(partNames.empty()) << line;
        const std::string partClass = partNames.front().substr(0, partNames.front().find("::"));
        EXPECT_TRUE(std::regex_search(part, std::regex("(class|struct)\\s+" + partClass + "\\b")))
            << path.str() << " does not declare " << partClass;
        static const std::string kWindow = "CTransparentWnd::";
        for (const std::string& method : Names(cells[0])) {
            if (method.rfind(kWindow, 0) == 0)
                EXPECT_TRUE(Declares(window, method.substr(kWindow.size())))
                    << method << " is not declared in the window's header";
            else
                EXPECT_TRUE(method.find("::") == std::string::npos && Declares(part, method))
                    << method << " is not declared in " << path.str();
        }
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

// Every class or interface the window's document names in code quotes (`CName`, `IName`, also as
// `CName::Method`) is declared somewhere in the sources: a class that went leaves no line behind.
TEST(WindowBoundary, EveryClassTheDocumentNamesIsInTheCode) {
    const std::filesystem::path top(CORVANTA_SOURCE_DIR);
    std::set<std::string> declared;
    for (auto it = std::filesystem::recursive_directory_iterator(top); it != decltype(it)(); ++it) {
        const std::string name = it->path().filename().string();
        if (it->is_directory() && (name == "build" || name.front() == '.')) {
            it.disable_recursion_pending();
            continue;
        }
        const std::string extension = it->path().extension().string();
        if (!it->is_regular_file() || (extension != ".h" && extension != ".cpp"))
            continue;
        const std::string code = ReadFile(it->path());
        for (const char* keyword : {"class ", "struct "})
            for (std::size_t at = code.find(keyword); at != std::string::npos;
                 at = code.find(keyword, at + 1)) {
                std::size_t end = at + std::string(keyword).size();
                while (end < code.size() &&
                       (std::isalnum(static_cast<unsigned char>(code[end])) || code[end] == '_'))
                    ++end;
                declared.insert(
                    code.substr(at + std::string(keyword).size(), end - at - std::string(keyword).size()));
            }
    }
    const std::string doc = ReadFile(top / "docs" / "camera-window.md");
    ASSERT_FALSE(doc.empty());
    static const std::regex quoted(
        "`(?:[A-Za-z_][A-Za-z0-9_]*::)*([CI][A-Z][A-Za-z0-9]*[a-z][A-Za-z0-9]*)(?:`|::)");
    int names = 0;
    for (std::sregex_iterator it(doc.begin(), doc.end(), quoted), end; it != end; ++it) {
        ++names;
        EXPECT_EQ(declared.count((*it)[1]), 1u)
            << (*it)[1] << " is named by docs/camera-window.md but declared nowhere";
    }
    EXPECT_GT(names, 0);
}
