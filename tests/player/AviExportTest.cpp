// The AVI export: the files written (checked with ffprobe, their pictures with ffmpeg), the thread's reports,
// its ends on an empty or one-frame list and on cancel, the failures of the writer's steps, and the progress
// texts.
#include "player/AviExport.h"
#include "player/AviConversionThread.h"
#include "player/PlayPanel.h"
#include "player/ScrubviewDlg.h"
#include "player/SurVideoPlayList.h"

#include "common/Clock.h"
#include "platform/AviFile.h"
#include "platform/MessageBox.h"
#include "platform/MessageRecorder.h"
#include "tests/fixtures/archive-gen/ArchiveGen.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

using namespace corvanta::test;
namespace fs = std::filesystem;

namespace {

// Posts addressed to this handle are what Export's recorder collects; it only has to be an address
// the thread reports to.
constexpr HWND kOwner = 424242;

class AviExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Frame times become file names such as 20240501_000000. With UTC, and tzset to make the
        // new TZ take effect, the names do not depend on the machine's zone.
        setenv("TZ", "UTC", 1);
        tzset();
        m_root = DataRoot() + "/avi-root";
        m_out = DataRoot() + "/avi-out";
        // Leftovers of an earlier run are removed; only the output folder is made here.
        fs::remove_all(m_root);
        fs::remove_all(m_out);
        fs::create_directories(m_out);
    }
    void TearDown() override {
        // The encoder-missing switch is set through the class, not an object, so it is reset here
        // in case a test ended before clearing it.
        platform::CAviFile::SetEncoderMissing(false);
        fs::remove_all(m_root);
        fs::remove_all(m_out);
    }
    void Folder(const std::string& name, int hour, int count, int width, int height, int badAt = -1) {
        GenFolder f;
        f.name = name;
        f.frames = EverySeconds(hour, 1, count);
        // badAt marks one frame's signature as bad; the export is expected to skip that frame.
        if (badAt >= 0)
            f.frames[static_cast<std::size_t>(badAt)].badSignature = true;
        f.width = width;
        f.height = height;
        std::string why;
        // An ASSERT in a helper only returns from the helper, so the calling test goes on after a
        // failed write.
        ASSERT_TRUE(WriteArchiveFolder(m_root, f, why)) << why;
    }
    // The play list of the day from start for duration seconds.
    std::vector<ArchiveDay> List(int duration, const char* start = "000000") {
        CSurVideoPlayList list;
        std::vector<ArchiveDay> days;
        // ScanDays comes before Generate. If Generate fails the list is empty, which Export
        // completes without writing a file.
        list.ScanDays(m_root, days);
        if (!list.Generate("20240501", start, duration))
            return {};
        return list.PlayList();
    }
    // Runs the export to its report; the report's message.
    UINT Export(std::vector<ArchiveDay> list, const std::string& destination, bool cancelAtOnce = false,
                std::function<void()> frameHook = {}) {
        platform::CMessageRecorder posts({kOwner});
        CAviConversionThread thread(kOwner, std::move(list), destination);
        thread.SetFrameHook(std::move(frameHook));
        thread.Start();
        // The stop is posted before the start, so the thread meets the cancel first.
        if (cancelAtOnce)
            thread.PostCommand(CThread::CMD_STOP);
        thread.PostCommand(CThread::CMD_START);
        // Each round waits for one more post and looks only at the newest, so the first kComplete
        // or kStopped ends the loop; earlier posts are progress reports.
        for (std::size_t n = 1;; ++n) {
            EXPECT_TRUE(posts.WaitForCount(n));
            const auto got = posts.Posts();
            // Fewer posts than asked for means the wait ran out; 0 matches neither end message, so
            // the caller's check fails.
            if (got.size() < n)
                return 0;
            const UINT last = got.back().message;
            if (last == CAviConversionThread::kComplete || last == CAviConversionThread::kStopped) {
                m_progress.clear();
                m_rates.clear();
                // Progress reports carry the percent in wParam and the frames per second in
                // lParam, as the simulated-clock test's rate of 10 shows.
                for (const auto& p : got)
                    if (p.message == CAviConversionThread::kProgress) {
                        m_progress.push_back(static_cast<int>(p.wParam));
                        m_rates.push_back(static_cast<int>(p.lParam));
                    }
                m_files = thread.Files();
                return last;
            }
        }
    }
    static std::string Probe(const std::string& file, const std::string& what) {
        // -count_frames makes ffprobe decode the first video stream so that nb_read_frames is
        // filled. The output is key=value lines without section wrappers, and only standard output
        // is returned.
        const auto result =
            RunProgram({"/usr/bin/ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames",
                        "-show_entries", what, "-of", "default=noprint_wrappers=1", file});
        return result.out;
    }
    std::vector<std::string> OutNames() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(m_out))
            names.push_back(e.path().filename().string());
        // Directory order is unspecified; sorting keeps the comparisons with fixed lists stable.
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string m_root, m_out;
    std::vector<int> m_progress, m_rates; // of each progress report
    std::vector<std::string> m_files;
};

} // namespace

TEST_F(AviExportTest, TwentyFramesMakeOneXvidFileOfTwentyFrames) {
    Folder("20240501_00", 0, 20, 320, 240);
    EXPECT_EQ(Export(List(3600), m_out), CAviConversionThread::kComplete);
    ASSERT_EQ(OutNames(), std::vector<std::string>{"20240501_000000.avi"});
    const std::string file = m_out + "/20240501_000000.avi";
    const std::string stream = Probe(
        file,
        "stream=codec_name,codec_tag_string,r_frame_rate,nb_read_frames,width,height:stream_tags=title");
    EXPECT_NE(stream.find("codec_name=mpeg4"), std::string::npos) << stream;
    EXPECT_NE(stream.find("codec_tag_string=XVID"), std::string::npos) << stream;
    EXPECT_NE(stream.find("r_frame_rate=2/1"), std::string::npos) << stream;
    EXPECT_NE(stream.find("nb_read_frames=20"), std::string::npos) << stream;
    EXPECT_NE(stream.find("width=320"), std::string::npos) << stream;
    EXPECT_NE(stream.find("title=Video Stream"), std::string::npos) << stream;
    // Key frames are packets 0, 2, 4 ...
    const std::string flags = Probe(file, "packet=flags");
    std::istringstream lines(flags);
    std::string line;
    int packet = 0;
    while (std::getline(lines, line)) {
        // rfind at position 0 is a starts-with test: even packets must start with flags=K, odd
        // ones must not.
        EXPECT_EQ(line.rfind("flags=K", 0) == 0, packet % 2 == 0) << packet << " " << line;
        ++packet;
    }
    EXPECT_EQ(packet, 20);
    // The percent ends at 100.
    ASSERT_FALSE(m_progress.empty());
    EXPECT_EQ(m_progress.back(), 100);
}

TEST_F(AviExportTest, ASizeChangeStartsAFileNamedAfterItsFirstFrame) {
    Folder("20240501_00", 0, 10, 160, 120);
    // A second folder of another size, with the frame at index 3 marked bad. The size change must
    // start a second file named after that folder's first frame, 010000.
    Folder("20240501_01", 1, 10, 320, 240, 3);
    EXPECT_EQ(Export(List(7200), m_out), CAviConversionThread::kComplete);
    EXPECT_EQ(OutNames(), (std::vector<std::string>{"20240501_000000.avi", "20240501_010000.avi"}));
    EXPECT_NE(Probe(m_out + "/20240501_000000.avi", "stream=nb_read_frames").find("=10"), std::string::npos);
    // The frame with a bad signature is skipped.
    EXPECT_NE(Probe(m_out + "/20240501_010000.avi", "stream=nb_read_frames").find("=9"), std::string::npos);
}

TEST_F(AviExportTest, TwoHourFoldersOfOneSizeMakeOneFile) {
    Folder("20240501_00", 0, 5, 160, 120);
    // One size across the hour boundary: both folders' frames, 5 and 5, go into one file of 10.
    Folder("20240501_01", 1, 5, 160, 120);
    EXPECT_EQ(Export(List(7200), m_out), CAviConversionThread::kComplete);
    EXPECT_EQ(OutNames(), std::vector<std::string>{"20240501_000000.avi"});
    EXPECT_NE(Probe(m_out + "/20240501_000000.avi", "stream=nb_read_frames").find("=10"), std::string::npos);
}

TEST_F(AviExportTest, EmptyAndOneFrameListsComplete) {
    // An empty list still ends with kComplete and leaves the folder empty.
    EXPECT_EQ(Export({}, m_out), CAviConversionThread::kComplete);
    EXPECT_TRUE(OutNames().empty());
    // A window of no length over three frames plays one.
    Folder("20240501_00", 0, 3, 160, 120);
    // Starting at 000001 with no duration gives a file named after that second. The newline in
    // =1\n keeps counts such as =10 from matching.
    EXPECT_EQ(Export(List(0, "000001"), m_out), CAviConversionThread::kComplete);
    ASSERT_EQ(OutNames(), std::vector<std::string>{"20240501_000001.avi"});
    EXPECT_NE(Probe(m_out + "/20240501_000001.avi", "stream=nb_read_frames").find("=1\n"), std::string::npos);
}

TEST_F(AviExportTest, ExportedFramesShowTheirJpegs) {
    // Each frame decoded from the file against its JPEG decoded on its own (RGB, the encoder's even
    // size: an odd last line or column is dropped, not stretched over): the camera's 4:2:0 frames, an
    // odd size and 4:4:4 JPEGs. The pictures' sharp colour steps keep the figures modest (29 to 32 dB
    // for 4:2:0 frames, 25 to 31 for 4:4:4 ones, whose chroma the encoder halves); video levels left
    // at the JPEG's full range give 26 dB, swapped chroma planes 10, a stretched odd size 22 to 24.
    struct Case {
        const char* name;
        int width, height;
        bool fullChroma;
        double floorDb;
    };
    const Case cases[] = {
        {"4:2:0", 320, 240, false, 28}, {"odd size", 161, 121, false, 28}, {"4:4:4", 160, 120, true, 24}};
    constexpr int kFrames = 6;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from empty folders, since all three write 20240501_000000.avi.
        fs::remove_all(m_root);
        fs::remove_all(m_out);
        fs::create_directories(m_out);
        GenFolder folder;
        folder.name = "20240501_00";
        folder.frames = EverySeconds(0, 1, kFrames);
        folder.width = c.width;
        folder.height = c.height;
        folder.fullChroma = c.fullChroma;
        std::vector<std::vector<unsigned char>> jpegs;
        std::string why;
        ASSERT_TRUE(WriteArchiveFolder(m_root, folder, why, &jpegs)) << why;
        ASSERT_EQ(Export(List(3600), m_out), CAviConversionThread::kComplete);
        const auto decoded =
            RunProgram({"/usr/bin/ffmpeg", "-v", "error", "-i", m_out + "/20240501_000000.avi", "-f",
                        "rawvideo", "-pix_fmt", "rgb24", "-"});
        ASSERT_EQ(decoded.status, 0);
        // Masking the low bit rounds an odd size down to even. 161x121 gives 160x120, so
        // frameBytes is 160·120·3 = 57600, and ffmpeg must output 6 such frames.
        const int width = c.width & ~1, height = c.height & ~1;
        const std::size_t frameBytes = static_cast<std::size_t>(width) * height * 3;
        ASSERT_EQ(decoded.out.size(), frameBytes * kFrames);
        for (int i = 0; i < kFrames; ++i) {
            QImage source;
            ASSERT_TRUE(source.loadFromData(jpegs[static_cast<std::size_t>(i)].data(),
                                            static_cast<int>(jpegs[static_cast<std::size_t>(i)].size()),
                                            "JPEG"));
            // Converted to packed RGB to match ffmpeg's rgb24. The source keeps its odd size, but
            // only the first width·3 bytes of the first height lines are compared, which drops its
            // last column and line.
            source = source.convertToFormat(QImage::Format_RGB888);
            double squares = 0;
            for (int y = 0; y < height; ++y) {
                const auto* want = source.constScanLine(y);
                // Line y of frame i in ffmpeg's output lies frameBytes·i + y·width·3 bytes in.
                const auto* got = reinterpret_cast<const unsigned char*>(decoded.out.data()) +
                                  frameBytes * i + static_cast<std::size_t>(y) * width * 3;
                for (int x = 0; x < width * 3; ++x) {
                    const double d = static_cast<double>(want[x]) - got[x];
                    squares += d * d;
                }
            }
            const double mse = squares / static_cast<double>(frameBytes);
            // PSNR = 10·log10(255²/mse): an mse of 65 gives 10·log10(1000.4) ≈ 30.0 dB. Identical
            // frames (mse 0) count as 99.
            const double psnr = mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
            EXPECT_GE(psnr, c.floorDb) << "frame " << i;
        }
    }
}

TEST_F(AviExportTest, OnASimulatedClockTheFirstProgressIsOnePercentAtTenFramesASecond) {
    // 250 frames of 100 ms each: 1 % after the third frame, 300 ms in.
    Folder("20240501_00", 0, 250, 160, 120);
    // The hook runs once per frame and advances the simulated clock by 100 ms, so the measured
    // rate is 10 frames a second whatever the machine's speed.
    CSimulatedClock clock;
    InstallClock(&clock);
    EXPECT_EQ(Export(List(3600), m_out, false, [&] { clock.Advance(100); }), CAviConversionThread::kComplete);
    // Uninstalled before the assertions, so a failing ASSERT cannot leave the simulated clock
    // installed for later tests.
    InstallClock(nullptr);
    ASSERT_FALSE(m_progress.empty());
    EXPECT_EQ(m_progress.front(), 1);
    EXPECT_EQ(m_rates.front(), 10);
    EXPECT_EQ(m_progress.back(), 100);
}

TEST_F(AviExportTest, CancelKeepsTheFramesSoFar) {
    Folder("20240501_00", 0, 20, 160, 120);
    // Whether the thread wrote nothing or part of the list, no file may hold all 20 frames.
    EXPECT_EQ(Export(List(3600), m_out, true), CAviConversionThread::kStopped);
    for (const std::string& name : OutNames())
        EXPECT_EQ(Probe(m_out + "/" + name, "stream=nb_read_frames").find("=20"), std::string::npos);
}

TEST_F(AviExportTest, AnUnwritableDestinationStopsWithTheWritersBoxes) {
    Folder("20240501_00", 0, 3, 160, 120);
    // A plain file where a folder would be makes the destination impossible to create; the writer
    // must show exactly one box.
    std::ofstream(m_out + "/file") << "x";
    platform::CMessageBoxRecorder boxes;
    EXPECT_EQ(Export(List(3600), m_out + "/file/under"), CAviConversionThread::kStopped);
    ASSERT_EQ(boxes.Records().size(), 1u);
    EXPECT_EQ(boxes.Records()[0].text, "Unable to Create the Movie File");
    EXPECT_EQ(boxes.Records()[0].caption, "Error");
}

TEST_F(AviExportTest, AMissingEncoderFailsTheCodecTestAndLeavesNothing) {
    // A temporary folder of this test's own, so that only the codec test writes there.
    const std::string temp = m_out + "/tmp";
    fs::create_directories(temp);
    const char* saved = std::getenv("TMPDIR");
    const std::string before = saved ? saved : "";
    // TMPDIR points at an empty folder of this test, so the check's test file would show up there,
    // and it must be gone after each call.
    setenv("TMPDIR", temp.c_str(), 1);
    EXPECT_TRUE(CAviExport::CodecWorks());
    EXPECT_TRUE(fs::is_empty(temp));

    // With the encoder marked missing, the check fails with one box and still leaves no file
    // behind.
    platform::CAviFile::SetEncoderMissing(true);
    {
        platform::CMessageBoxRecorder boxes;
        EXPECT_FALSE(CAviExport::CodecWorks());
        ASSERT_EQ(boxes.Records().size(), 1u);
        EXPECT_EQ(boxes.Records()[0].text, "Unable to Create Compressed Stream");
    }
    EXPECT_TRUE(fs::is_empty(temp));

    // A link planted at the temporary folder's test file is never followed.
    const std::string target = m_out + "/target";
    std::ofstream(target) << "keep";
    // The link at the test file's name points at target. After a successful check, target must
    // still read keep and the link must remain.
    fs::create_symlink(target, fs::path(temp) / CAviExport::kTestFile);
    platform::CAviFile::SetEncoderMissing(false);
    EXPECT_TRUE(CAviExport::CodecWorks());
    std::ifstream in(target);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "keep");
    EXPECT_TRUE(fs::is_symlink(fs::path(temp) / CAviExport::kTestFile));
    if (saved)
        setenv("TMPDIR", before.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

TEST_F(AviExportTest, SaveAsAviAsksForTheFolderAndResumesPlaying) {
    Folder("20240501_00", 0, 5, 160, 120);
    int asked = 0;
    // The folder picker is a callback: it counts its calls, checks the title it is given and
    // answers with the output folder.
    auto exporter = std::make_shared<CAviExport>([&](QWidget*, const std::string& title) {
        ++asked;
        EXPECT_EQ(title, CAviExport::kFolderTitle);
        return m_out;
    });
    PlayerParts parts;
    parts.aviExport = exporter;
    CScrubviewDlg dialog("", parts);
    CPlayPanel& panel = *dialog.PlayPanel();
    std::vector<ArchiveDay> days;
    ASSERT_TRUE(panel.ScanRoot(m_root, days));
    ASSERT_TRUE(panel.BuildPlayList("20240501", "000000", 3600));
    panel.StartPlaying();
    // The export finishes within OnExportAvi, since the file is checked as soon as it returns;
    // playing and the stay-on-top flag must survive it.
    dialog.OnExportAvi();
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(OutNames(), std::vector<std::string>{"20240501_000000.avi"});
    EXPECT_NE(Probe(m_out + "/20240501_000000.avi", "stream=nb_read_frames").find("=5"), std::string::npos);
    EXPECT_TRUE(panel.IsPlaying());
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);

    // Without the encoder: the writer's box, then the no-codec box, and no folder is asked for.
    platform::CAviFile::SetEncoderMissing(true);
    platform::CMessageBoxRecorder boxes;
    dialog.OnExportAvi();
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(boxes.Records().size(), 2u);
    EXPECT_EQ(boxes.Records()[0].text, "Unable to Create Compressed Stream");
    EXPECT_EQ(boxes.Records()[1].caption, CNoCodecDlg::kCaption);
}

TEST_F(AviExportTest, SaveAsAviFromTheMenuLeavesThePlayerRunning) {
    // The player's dialog runs as the program runs it; a person picks "&Save as AVI" from the "&File"
    // menu with the mouse. After the export the dialog is still shown and its loop still runs.
    Folder("20240501_00", 0, 5, 160, 120);
    PlayerParts parts;
    parts.aviExport = std::make_shared<CAviExport>([&](QWidget*, const std::string&) { return m_out; });
    CScrubviewDlg dialog("", parts);
    CPlayPanel& panel = *dialog.PlayPanel();
    std::vector<ArchiveDay> days;
    ASSERT_TRUE(panel.ScanRoot(m_root, days));
    ASSERT_TRUE(panel.BuildPlayList("20240501", "000000", 3600));
    panel.StartPlaying();

    bool clicked = false, closedByTest = false, shownAfter = false, topmostAfter = false;
    // Clicks the File title at its centre, mapped into the dialog's coordinates, waits for the
    // menu and clicks its first item. An ASSERT failing here returns from the lambda only and
    // leaves clicked false.
    auto pickSaveAsAvi = [&] {
        QMenuBar* bar = dialog.Menu();
        QAction* file = bar->actions().at(0);
        ASSERT_EQ(file->text(), "&File");
        const QPoint onFile = bar->mapTo(&dialog, bar->actionGeometry(file).center());
        QTest::mouseClick(dialog.windowHandle(), Qt::LeftButton, {}, onFile);
        QMenu* menu = file->menu();
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 10000));
        QAction* save = menu->actions().at(0);
        ASSERT_EQ(save->text(), "&Save as AVI");
        // Returns once the progress dialog has closed.
        QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {}, menu->actionGeometry(save).center());
        clicked = true;
        // Runs only while the dialog's own loop still runs.
        QTimer::singleShot(0, &dialog, [&] {
            shownAfter = dialog.isVisible();
            topmostAfter = dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            closedByTest = true;
            dialog.reject();
        });
    };
    // Queued before exec, so the script starts once the dialog's loop runs.
    QTimer::singleShot(0, &dialog, [&] {
        pickSaveAsAvi();
        if (!clicked)
            dialog.reject(); // a failed step ends the run
    });
    dialog.exec();
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(closedByTest) << "the export ended the player's dialog";
    EXPECT_TRUE(shownAfter);
    EXPECT_TRUE(topmostAfter);
    EXPECT_TRUE(panel.IsPlaying());
    ASSERT_EQ(OutNames(), std::vector<std::string>{"20240501_000000.avi"});
    EXPECT_NE(Probe(m_out + "/20240501_000000.avi", "stream=nb_read_frames").find("=5"), std::string::npos);
}

TEST(AviRemainingText, HoursMinutesAndSeconds) {
    // 3725 s is 1 h 2 min 5 s. The largest unit above zero and every unit below it are shown, two
    // digits each, joined by commas without spaces.
    EXPECT_EQ(RemainingText(3725), "01 hours,02 min,05 sec");
    EXPECT_EQ(RemainingText(45), "45 sec");
    EXPECT_EQ(RemainingText(60), "01 min,00 sec");
    // 90000 s is 25 h, yet the expected text reads 01 hours with zero minutes and seconds: whole
    // days are dropped.
    EXPECT_EQ(RemainingText(90000), "01 hours,00 min,00 sec");
}
