// The play list: a window of time over many archive folders becomes one run of numbered frames, each
// recorded frame once and equal to what the reference reader reads, last frames included.
#include "player/ArchiveFolders.h"
#include "player/SurVideoPlayList.h"

#include "tests/fixtures/archive-gen/ArchiveGen.h"
#include "tests/fixtures/archive-reader/ArchiveReader.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

namespace fs = std::filesystem;
using namespace corvanta::test;

namespace {

class PlayListTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Local time becomes UTC for this process, so hours read from folder names and records do
        // not shift with the machine's zone.
        setenv("TZ", "UTC", 1);
        tzset();
        m_root = DataRoot() + "/Archive";
    }
    // Writes one folder under m_root holding the given frames and a data file of the given name; a
    // failed write ends the test with the generator's reason.
    void Write(const std::string& name, std::vector<GenFrame> frames,
               const std::string& data = "abcdef.image") {
        GenFolder f;
        f.name = name;
        f.dataName = data;
        f.frames = std::move(frames);
        std::string why;
        ASSERT_TRUE(WriteArchiveFolder(m_root, f, why)) << why;
    }
    // Every frame of the list as (folder, frame index) and its bytes against the reference reader's.
    void ExpectEqualToTheReference(CSurVideoPlayList& list) {
        // A (path, index) pair seen twice means the list plays one recorded frame more than once.
        std::set<std::pair<std::string, int>> seen;
        // The reference reader reads each folder once, on first use, and the result is kept for
        // later frames of the same folder.
        std::map<std::string, std::vector<ArchiveFrame>> reference;
        for (int n = 0; n < list.GetFrameCount(); ++n) {
            std::string path;
            // MapIndex turns list position n into the frame's index within its folder and sets
            // path to a file inside that folder, whose parent is the folder itself.
            const int index = list.MapIndex(n, path);
            ASSERT_FALSE(path.empty()) << n;
            EXPECT_TRUE(seen.insert({path, index}).second) << "twice: " << path << " " << index;
            const std::string folder = fs::path(path).parent_path().string();
            if (!reference.count(folder)) {
                std::string why;
                ASSERT_TRUE(ReadArchiveFolder(folder, reference[folder], why)) << why;
            }
            // The reference reader numbers records; the list numbers the frames that are not deleted.
            std::vector<const ArchiveFrame*> live;
            // Kind 0 marks a deleted record; for example, kinds 4 0 0 4 4 give live frames 0, 1, 2
            // for records 0, 3, 4.
            for (const ArchiveFrame& f : reference[folder])
                if (f.kind != 0)
                    live.push_back(&f);
            std::vector<BYTE> bytes;
            ASSERT_GT(list.GetFrameBytes(n, bytes), 0) << n;
            // at() throws and fails the test when the list names an index past the folder's live
            // frames.
            ASSERT_EQ(bytes, live.at(static_cast<std::size_t>(index))->bytes) << n;
        }
    }
    std::string m_root;
};

} // namespace

TEST_F(PlayListTest, AnHourAcrossTwoFoldersPlaysEachFrameOnceLastFramesIncluded) {
    // 360 frames ten seconds apart fill hour 13 from 13:00:00 to 13:59:50; 200 frames fill hour 14
    // from 14:00:00 to 14:33:10.
    Write("20240501_13", EverySeconds(13, 10, 360));
    Write("20240501_14", EverySeconds(14, 10, 200));
    CSurVideoPlayList list;
    std::vector<ArchiveDay> days;
    ASSERT_TRUE(list.ScanDays(m_root, days));
    ASSERT_EQ(days.size(), 1u);
    EXPECT_EQ(days[0].key, "20240501");
    ASSERT_EQ(days[0].items.size(), 2u);

    // While a writer appends to the last folder, past the window.
    std::atomic<bool> stop{false};
    // The appended frames start at second 2000 of hour 14, past the window's end at 14:30:00, so
    // none of them may enter the list while Generate reads that folder.
    std::thread writer([&] {
        GenFolder f;
        f.name = "20240501_14";
        for (int s = 2000; s < 3600 && !stop; s += 10) {
            GenFrame frame;
            frame.hour = 14;
            frame.secondOfHour = s;
            frame.seed = s;
            std::string why;
            AppendArchiveFrame(m_root, f, frame, why);
        }
    });
    const BOOL built = list.Generate("20240501", "133000", 3600);
    stop = true;
    writer.join();
    ASSERT_TRUE(built);
    // The window from 13:30:00 plus 3600 s reaches 14:30:00 with both ends included: indices 180
    // to 359 of hour 13 (180 frames) and 0 to 180 of hour 14 (181 frames), 361 in all.
    EXPECT_EQ(list.GetFrameCount(), 361);
    std::string path;
    EXPECT_EQ(list.MapIndex(0, path), 180);
    EXPECT_EQ(FolderNameOfImage(path), "20240501_13");
    // Position 360 is the last: index 180 of hour 14, which is 14:30:00.
    EXPECT_EQ(list.MapIndex(360, path), 180);
    EXPECT_EQ(FolderNameOfImage(path), "20240501_14");
    // Beyond the end: no frame.
    EXPECT_EQ(list.MapIndex(361, path), 0);
    EXPECT_EQ(path, "");
    ExpectEqualToTheReference(list);
    // The last frame of a folder is shown: the folder's own last, not the one before twice.
    ASSERT_TRUE(list.Generate("20240501", "135900", 60));
    // From 13:59:00 for 60 s the list holds indices 354 to 359 of hour 13, then 14:00:00; position
    // 5 is 13:59:50, the last record of hour 13.
    EXPECT_EQ(list.MapIndex(5, path), 359);
    ExpectEqualToTheReference(list);
}

TEST_F(PlayListTest, WindowsAndFoldersAtTheirEdges) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::vector<GenFrame>>> folders;
        std::string day, time;
        int duration;
        int frames;              // -1: no play list
        bool asReference = true; // the reference reader reads no folder with an end record
    };
    // Builds one frame per kind, ten seconds apart in hour 15, and sets each frame's kind in the
    // order given.
    auto kinds = [](std::initializer_list<int> k) {
        std::vector<GenFrame> frames = EverySeconds(15, 10, static_cast<int>(k.size()));
        std::size_t i = 0;
        for (int kind : k)
            frames[i++].kind = kind;
        return frames;
    };
    std::vector<GenFrame> midnight = EverySeconds(0, 0, 3);
    // Three frames ten minutes apart start at second 2400 of hour 23; the last is then moved to
    // hour 0, second 1, making it a record past midnight inside the hour 23 folder.
    std::vector<GenFrame> lateNight = EverySeconds(23, 600, 3, 2400); // 23:40, 23:50, 00:00:00...
    lateNight.back().hour = 0;
    lateNight.back().secondOfHour = 1;
    // This folder is named for the day alone and holds records at 10:00, 11:00 and then hour 0.
    std::vector<GenFrame> wholeDay = EverySeconds(10, 3600, 3); // 10:00, 11:00 ... and 00:00:00
    wholeDay[1].hour = 11;
    wholeDay[2].hour = 0;
    wholeDay[2].secondOfHour = 0;
    // A frame exactly at a window's end counts, as the 12:00-plus-one-hour case shows with its
    // single frame at 13:00:00; a window with no frame, or a start at hour 24 or minute 60, builds
    // no list; the kind 7 case keeps only the two records before it and is not compared with the
    // reference reader.
    const Case cases[] = {
        {"between two folders",
         {{"20240501_13", EverySeconds(13, 10, 6)}, {"20240501_15", EverySeconds(15, 10, 6)}},
         "20240501",
         "141000",
         600,
         -1},
        {"one day covers its day only",
         {{"20240501_13", EverySeconds(13, 10, 6)}, {"20240502_01", EverySeconds(1, 10, 6)}},
         "20240501",
         "000000",
         86400,
         6},
        {"seven days",
         {{"20240501_13", EverySeconds(13, 10, 6)}, {"20240502_01", EverySeconds(1, 10, 6)}},
         "20240501",
         "000000",
         7 * 86400,
         12},
        {"first frame exactly at the end",
         {{"20240501_13", EverySeconds(13, 10, 6)}},
         "20240501",
         "120000",
         3600,
         1},
        {"last frame exactly at the start",
         {{"20240501_13", EverySeconds(13, 10, 6)}},
         "20240501",
         "130050",
         60,
         -1},
        {"kinds 4 0 0 4 4", {{"20240501_15", kinds({4, 0, 0, 4, 4})}}, "20240501", "150000", 3600, 3},
        {"kind 7 third", {{"20240501_15", kinds({4, 4, 7, 4})}}, "20240501", "150000", 3600, 2, false},
        {"000000 frames in _00 beside _15",
         {{"20240501_00", midnight}, {"20240501_15", EverySeconds(15, 10, 6)}},
         "20240501",
         "150000",
         3600,
         6},
        {"_23 ending after midnight", {{"20240501_23", lateNight}}, "20240501", "230000", 3600, 3},
        {"whole day ending at midnight", {{"20240501", wholeDay}}, "20240501", "090000", 86400, 3},
        {"hour 24", {{"20240501_13", EverySeconds(13, 10, 6)}}, "20240501", "240000", 3600, -1},
        {"minute 60", {{"20240501_13", EverySeconds(13, 10, 6)}}, "20240501", "136000", 3600, -1},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty root, so no folder from an earlier case is scanned.
        fs::remove_all(m_root);
        for (const auto& [name, frames] : c.folders)
            Write(name, frames);
        CSurVideoPlayList list;
        std::vector<ArchiveDay> days;
        ASSERT_TRUE(list.ScanDays(m_root, days)) << c.what;
        const BOOL built = list.Generate(c.day, c.time, c.duration);
        // Generate succeeds exactly when the case expects a list, and a failed Generate leaves no
        // frames.
        EXPECT_EQ(built, c.frames >= 0 ? TRUE : FALSE) << c.what;
        EXPECT_EQ(list.GetFrameCount(), c.frames >= 0 ? c.frames : 0) << c.what;
        if (built && c.asReference)
            ExpectEqualToTheReference(list);
    }
}

TEST_F(PlayListTest, OnlyArchiveFoldersWithADataFileAreListedInTheirCase) {
    // Of the five folders only two count: the one whose data file differs in case, the name that
    // is no day, and the hour 24 folder are left out, while the folder named for a day alone is
    // kept.
    Write("20240501_13", EverySeconds(13, 10, 2));
    Write("20240501_14", EverySeconds(14, 10, 2), "upper.IMAGE");
    Write("backup", EverySeconds(13, 10, 2));
    Write("20240501_24", EverySeconds(13, 10, 2));
    Write("20240502", EverySeconds(13, 10, 2));
    std::vector<std::string> found;
    EXPECT_EQ(FindArchiveFolders(m_root, found), 2);
    EXPECT_EQ(found, (std::vector<std::string>{m_root + "/20240501_13/abcdef.image",
                                               m_root + "/20240502/abcdef.image"}));
    // An empty or missing root gives -1 rather than zero folders.
    EXPECT_EQ(FindArchiveFolders("", found), -1);
    EXPECT_EQ(FindArchiveFolders(m_root + "/missing", found), -1);
    // The whole-day folder's hours come from its records.
    CSurVideoPlayList list;
    std::vector<ArchiveDay> days;
    // The root written with a trailing slash scans the same.
    ASSERT_TRUE(list.ScanDays(m_root + "/", days));
    // Two days from 13:00 take both frames of hour 13 and both frames of the day-only folder,
    // whose records lie at 13:00:00 and 13:00:10 of the next day.
    ASSERT_TRUE(list.Generate("20240501", "130000", 2 * 86400));
    EXPECT_EQ(list.GetFrameCount(), 4);
}

TEST_F(PlayListTest, AFolderNamedLikeADayThatIsNoneIsSkipped) {
    // One such folder beside a recorded hour must not fail every play list of the root.
    for (const char* name : {"99999999", "20241340_05", "00000000_00", "20230229", "19691231_10"}) {
        // Each name has a day folder's shape without being a valid one; FindArchiveFolders ignores
        // it, and Generate still builds the two-frame list of hour 13.
        SCOPED_TRACE(name);
        fs::remove_all(m_root);
        Write("20240501_13", EverySeconds(13, 10, 2));
        Write(name, EverySeconds(10, 10, 2));
        std::vector<std::string> found;
        EXPECT_EQ(FindArchiveFolders(m_root, found), 1);
        CSurVideoPlayList list;
        std::vector<ArchiveDay> days;
        ASSERT_TRUE(list.ScanDays(m_root, days));
        EXPECT_TRUE(list.Generate("20240501", "130000", 3600));
        EXPECT_EQ(list.GetFrameCount(), 2);
    }
}

TEST_F(PlayListTest, FolderNamesSplitIntoDayAndHour) {
    struct Case {
        std::string name, day;
        BOOL hasHour;
    };
    const Case cases[] = {{"20240501_13", "20240501", TRUE},
                          {"20240501", "20240501", FALSE},
                          {"20240501_1a", "20240501", FALSE},
                          {"20240501_", "20240501", TRUE}};
    for (const Case& c : cases) {
        CSurVideoPlay play;
        std::string begin, day;
        int span = 0, last = 0;
        BOOL hasHour = FALSE;
        // The day is the first part of the name whether or not an hour part follows; a suffix of a
        // digit and a letter gives no hour, while an empty suffix does.
        EXPECT_TRUE(play.get_begin_time_and_duration(c.name, begin, span, hasHour, day, last, TRUE));
        EXPECT_EQ(day, c.day) << c.name;
        EXPECT_EQ(hasHour, c.hasHour) << c.name;
    }
    struct Time {
        std::string day, time;
        bool valid;
    };
    const Time times[] = {{"20240501", "133000", true},  {"20240501", "240000", false},
                          {"20240501", "126000", false}, {"20241301", "120000", false},
                          {"20240230", "120000", false}, {"2024050", "120000", false},
                          {"20240501", "12000", false},  {"20240229", "235959", true}};
    // ArchiveDateTime returns a negative value for an hour past 23, a minute past 59, an
    // impossible month or day, or a day or time string of the wrong length.
    for (const Time& t : times)
        EXPECT_EQ(ArchiveDateTime(t.day, t.time) >= 0, t.valid) << t.day << " " << t.time;
    // 13:30:00 is 13 × 3600 + 30 × 60 = 48600 seconds after midnight of the same day.
    EXPECT_EQ(ArchiveDateTime("20240501", "133000") - ArchiveDateTime("20240501", "000000"), 48600);
}

TEST_F(PlayListTest, AStopRequestEndsScanAndPlayListBeforeTheRemainingFolders) {
    for (int hour = 10; hour < 16; ++hour)
        Write("20240501_" + std::to_string(hour), EverySeconds(hour, 10, 3));
    CSurVideoPlayList list;
    std::vector<ArchiveDay> days;
    int asked = 0;
    // The check is asked before each folder; the third call returns true, so two folders are
    // scanned and ScanDays then fails.
    list.SetStopCheck([&] { return ++asked > 2; }); // two folders, then stop
    EXPECT_FALSE(list.ScanDays(m_root, days));
    EXPECT_EQ(asked, 3);
    // A stopped scan hands back no days and keeps none in the list.
    EXPECT_TRUE(days.empty());
    EXPECT_TRUE(list.Days().empty());

    // An empty function removes the check, and the full scan then finds all six hours.
    list.SetStopCheck({});
    ASSERT_TRUE(list.ScanDays(m_root, days));
    ASSERT_EQ(days.at(0).items.size(), 6u);
    asked = 0;
    list.SetStopCheck([&] { return ++asked > 2; });
    EXPECT_FALSE(list.Generate("20240501", "100000", 6 * 3600));
    EXPECT_EQ(list.GetFrameCount(), 0);
    // Only the folders before the stop were examined.
    int examined = 0;
    // An item whose begin is still "000000" was not examined by Generate, so counting the changed
    // items gives the number of folders examined before the stop.
    for (const PlayListItem& item : list.Days().at(0).items)
        examined += item.begin != "000000" ? 1 : 0;
    EXPECT_EQ(examined, 2);
}
