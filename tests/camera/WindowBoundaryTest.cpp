// The main window's parts live in objects of their own that reach the window only through narrow
// interfaces. This keeps them from growing back into it: no file of camera/ outside the window's own
// (TransparentWnd*.{h,cpp}) includes the window's header, except the ones listed, which still do
// today and leave the list as they are cut loose.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>

namespace {

const std::set<std::string> kStillIncluding = {
    "CameraCommandHandlers.cpp",
    "CameraHttpHandlers.cpp",
    "ImageCommands.cpp",
    "OcelApp.cpp",
    "RemoteHeadAccess.cpp",
    "SystemCommandAccess.cpp",
    "main.cpp",
};

bool IncludesWindowHeader(const std::filesystem::path& file) {
    static const std::regex include(R"(^\s*#\s*include\s*[<"](camera/)?TransparentWnd\.h[>"])");
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (std::regex_search(line, include))
            return true;
    return false;
}

} // namespace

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
