// The archive query without a window: its file, the archived frames and the file route's filter over
// archives written on a simulated clock, with settings of the test's own.
#include "camera/ArchiveQuery.h"
#include "camera/WindowSettings.h"
#include "common/Clock.h"
#include "common/Settings.h"
#include "common/SkeyraLog.h"
#include "recording/ImageArchive.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A frame as the archive keeps them: the JFIF start, then bytes that tell the frames apart.
std::vector<BYTE> Frame(int number) {
    std::vector<BYTE> bytes = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46};
    bytes.resize(48, static_cast<BYTE>(number));
    bytes[10] = static_cast<BYTE>(number >> 8);
    return bytes;
}

class ArchiveQuery : public ::testing::Test {
protected:
    void SetUp() override {
        InstallClock(&clock);
        const char* home = std::getenv("CORVANTA_HOME");
        ASSERT_NE(home, nullptr);
        top = std::filesystem::path(home) / "archive-query";
        std::filesystem::create_directories(still());
        settings.RegisterString("Capture\\Stillness\\Directory", still() + "/", 0);
        settings.RegisterString("Capture\\Motion\\Directory", (top / "motion").string(), 0);
        // The handles are looked up when the window's settings are made, after the options exist.
        windowSettings = std::make_unique<CWindowSettings>(&settings);
        query = std::make_unique<CArchiveQuery>(*windowSettings, live, reader);
    }
    void TearDown() override {
        InstallClock(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(top, ignored);
    }
    std::string still() const { return (top / "still").string(); }
    // count frames, one a second from the moment, into its hour folder.
    void Write(const COleDateTime& at, int count) {
        clock.Set(at);
        CImageArchive writer;
        writer.SetRoot(still());
        char name[16];
        std::snprintf(name, sizeof name, "%04d%02d%02d_%02d", at.GetYear(), at.GetMonth(), at.GetDay(),
                      at.GetHour());
        ASSERT_TRUE(writer.PrepareFolder(name));
        for (int i = 0; i < count; ++i) {
            const std::vector<BYTE> frame = Frame(i);
            ASSERT_GE(writer.AddFrame(4, frame.data(), static_cast<std::int64_t>(frame.size())), 0);
            clock.Advance(1000);
        }
        writer.CloseIndex();
        writer.CloseData();
    }
    std::string RangeLine() const {
        const std::string file = ReadBytes(still() + "/file.txt");
        const std::size_t start = file.find("\r\n") + 2;
        return file.substr(start, file.find("\r\n", start) - start);
    }

    CSimulatedClock clock{COleDateTime(2006, 3, 14, 9, 40, 0)};
    std::filesystem::path top;
    CSettings settings;
    CImageArchive live;
    CImageArchive reader;
    std::unique_ptr<CWindowSettings> windowSettings;
    std::unique_ptr<CArchiveQuery> query;
};

TEST_F(ArchiveQuery, PeriodsCountTheHourDayWeekAndMonthOfTheClock) {
    Write(COleDateTime(2006, 2, 28, 23, 0, 0), 5); // last month: counted nowhere
    Write(COleDateTime(2006, 3, 1, 0, 0, 0), 7);
    Write(COleDateTime(2006, 3, 12, 10, 0, 0), 6);
    Write(COleDateTime(2006, 3, 14, 8, 0, 0), 4);
    Write(COleDateTime(2006, 3, 14, 9, 0, 0), 3);
    const std::string counts = R"("000003","0000007","00000013","00000020"))";
    const struct {
        const char* period;
        const char* end;
        std::string range;
    } cases[] = {
        {"hour", "", R"("20060314090000","20060314095959",)"},
        {"TODAY", "", R"("20060314000000","20060314235959",)"},
        // Sunday to Saturday around Tuesday the 14th.
        {"week", "", R"("20060312000000","20060318235959",)"},
        {"Month", "", R"("20060301000000","20060331235959",)"},
        {"20060301000003", "20060312100002", R"("20060301000003","20060312100002",)"},
        // The last 100 frames: fewer are kept, so from the start of the oldest folder's day.
        {"", "", R"("20060228000000","20060314235959",)"},
    };
    for (const auto& c : cases) {
        clock.Set(COleDateTime(2006, 3, 14, 9, 40, 0));
        ASSERT_TRUE(query->QueryArchive(c.period, c.end)) << c.period;
        EXPECT_EQ(RangeLine(), "Array(" + c.range + counts) << c.period;
    }
    // An explicit range lists the frames of its folders from its first to its last second.
    ASSERT_TRUE(query->QueryArchive("20060301000003", "20060312100002"));
    const std::string file = ReadBytes(still() + "/file.txt");
    EXPECT_EQ(file.substr(0, 3), "0\r\n");
    // Frames 3 to 6 of the first folder, 0 to 2 of the last: first frame, kind, count.
    EXPECT_NE(file.find("Array(\"20060301_00\",\""), std::string::npos) << file;
    EXPECT_NE(file.find("\",\"3\",\"4\",\"4\")\r\n"), std::string::npos) << file;
    EXPECT_NE(file.find("Array(\"20060312_10\",\""), std::string::npos) << file;
    EXPECT_NE(file.find("\",\"0\",\"4\",\"3\")\r\n"), std::string::npos) << file;
    EXPECT_EQ(file.find("20060314_0"), std::string::npos) << file;
    EXPECT_EQ(reader.GetFrameCount(), 0); // the reader is let go after the query
}

TEST_F(ArchiveQuery, AFileThatCannotBeWrittenKeepsTheOldOneAndIsLogged) {
    Write(COleDateTime(2006, 3, 14, 9, 0, 0), 2);
    clock.Set(COleDateTime(2006, 3, 14, 9, 40, 0));
    std::filesystem::create_directory(still() + "/file.txt");
    EXPECT_FALSE(query->QueryArchive("hour", ""));
    EXPECT_TRUE(std::filesystem::is_directory(still() + "/file.txt"));
    EXPECT_FALSE(std::filesystem::exists(still() + "/.file.txt.part"));
    EXPECT_NE(ReadBytes(CSkeyraLog().GetPath()).find("Archive query: cannot write " + still() + "/file.txt"),
              std::string::npos);
}

TEST_F(ArchiveQuery, ArchivedFramesComeFromTheReaderWhichKeepsItsFolder) {
    Write(COleDateTime(2006, 3, 13, 7, 0, 0), 5);
    Write(COleDateTime(2006, 3, 14, 8, 0, 0), 3);
    std::vector<BYTE> frame;
    EXPECT_EQ(query->ReadArchivedFrame(frame, "20060313_07", 4), 48);
    EXPECT_EQ(frame, Frame(4));
    EXPECT_EQ(query->ReaderFolder(), "20060313_07");
    EXPECT_EQ(query->ReadArchivedFrame(frame, "20060314_08", 0), 48);
    EXPECT_EQ(frame, Frame(0));
    EXPECT_EQ(query->ReaderFolder(), "20060314_08");
    for (int number : {-1, 3})
        EXPECT_EQ(query->ReadArchivedFrame(frame, "20060314_08", number), 0) << number;
    // A folder without files leaves nothing loaded.
    EXPECT_EQ(query->ReadArchivedFrame(frame, "20060314_07", 0), 0);
    EXPECT_EQ(query->ReaderFolder(), "");
}

TEST_F(ArchiveQuery, TheFileRouteServesNothingOfTheArchivesButTheQueryFile) {
    std::filesystem::create_directories(top / "motion" / "20060314_09");
    std::filesystem::create_directories(still() + "/20060314_09");
    const std::string real = std::filesystem::canonical(top).string();
    const struct {
        std::string path;
        BOOL served;
    } cases[] = {
        {real + "/still/file.txt", TRUE},   {real + "/still/20060314_09/index.idx", FALSE},
        {real + "/still", FALSE},           {real + "/motion/20060314_09/clip.image", FALSE},
        {real + "/motion/file.txt", FALSE}, {real + "/stillness.html", TRUE},
        {real + "/page.html", TRUE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(query->IsWebFileServed(c.path), c.served) << c.path;
}

} // namespace
