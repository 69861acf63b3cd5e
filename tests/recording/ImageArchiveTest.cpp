// The image archive: the on-disk layout as an independent reader sees it, the refusals that keep a
// folder readable (full folder, 2 GiB, failed writes, killed writers) and reads of damaged folders.
#include "recording/ImageArchive.h"

#include "recording/ArchiveReader.h"

#include "common/Clock.h"
#include "common/JpegFile.h"
#include "tests/fixtures/archive-reader/ArchiveReader.h"
#include "tests/support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/resource.h>

namespace fs = std::filesystem;
using corvanta::test::ArchiveFrame;

namespace {

std::vector<BYTE> Jpeg(int width, int height, int seed) {
    std::vector<BYTE> pixels(static_cast<std::size_t>(width * height * 3));
    for (std::size_t p = 0; p < pixels.size(); ++p)
        pixels[p] = static_cast<BYTE>((p * 13 + static_cast<std::size_t>(seed) * 29) & 0xFF);
    std::vector<BYTE> out(1 << 20);
    out.resize(JpegFile::RGBToJpegMemory(out.data(), out.size(), pixels.data(), static_cast<UINT>(width),
                                         static_cast<UINT>(height), TRUE, 75));
    return out;
}

// The most memory this process has held so far, in KiB.
long PeakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The bytes this process has read so far (read and pread alike).
long long ReadBytes() {
    std::ifstream in("/proc/self/io");
    std::string key;
    long long value = 0;
    while (in >> key >> value)
        if (key == "rchar:")
            return value;
    return -1;
}

std::vector<BYTE> Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Append(const fs::path& path, const std::vector<BYTE>& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::app)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Frame lengths, to show in a failure.
std::string Lengths(const std::vector<std::vector<BYTE>>& frames) {
    std::string out;
    for (const auto& f : frames)
        out += std::to_string(f.size()) + " ";
    return out;
}

std::vector<std::vector<BYTE>> Joined(std::vector<std::vector<BYTE>> a,
                                      const std::vector<std::vector<BYTE>>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class ImageArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallClock(&m_clock);
        m_archive.SetRoot(m_root.path().toStdString());
    }
    void TearDown() override {
        InstallClock(nullptr);
        m_archive.Reset();
        std::string why;
        EXPECT_TRUE(corvanta::test::CheckArchiveRoot(m_root.path().toStdString(), why)) << why;
    }
    std::string Folder(const std::string& name) const {
        return m_root.path().toStdString() + "/" + name + "/";
    }
    // Appends count frames (seeds from seed) and answers them.
    std::vector<std::vector<BYTE>> Write(CImageArchive& archive, const std::string& name, int count,
                                         int seed) {
        std::vector<std::vector<BYTE>> frames;
        for (int i = 0; i < count; ++i)
            frames.push_back(Jpeg(32, 24, seed + i));
        Write(archive, name, frames);
        return frames;
    }
    // Appends these frames, a second apart.
    void Write(CImageArchive& archive, const std::string& name,
               const std::vector<std::vector<BYTE>>& frames) {
        EXPECT_TRUE(archive.PrepareFolder(name));
        for (const std::vector<BYTE>& frame : frames) {
            EXPECT_GE(archive.AddFrame(1, frame.data(), static_cast<std::int64_t>(frame.size())), 0);
            m_clock.Advance(1000);
        }
    }
    // The frames as the independent reader sees them.
    std::vector<std::vector<BYTE>> Frames(const std::string& name) const {
        std::vector<ArchiveFrame> read;
        std::string why;
        EXPECT_TRUE(corvanta::test::ReadArchiveFolder(Folder(name), read, why)) << why;
        std::vector<std::vector<BYTE>> out;
        for (const ArchiveFrame& f : read)
            out.push_back(f.bytes);
        return out;
    }
    // count frames (seeds from seed) appended by a writer that has ended since.
    std::vector<std::vector<BYTE>> WrittenByAnother(const std::string& name, int count, int seed) {
        CImageArchive writer;
        writer.SetRoot(m_root.path().toStdString());
        return Write(writer, name, count, seed);
    }
    void WrittenByAnother(const std::string& name, const std::vector<std::vector<BYTE>>& frames) {
        CImageArchive writer;
        writer.SetRoot(m_root.path().toStdString());
        Write(writer, name, frames);
    }
    // The folder holds these frames, for the independent reader and for the player.
    void ExpectHolds(const std::string& name, const std::vector<std::vector<BYTE>>& frames,
                     const std::string& what = "") const {
        EXPECT_TRUE(Frames(name) == frames)
            << what << ": " << Lengths(Frames(name)) << "/ " << Lengths(frames);
        EXPECT_TRUE(PlayerFrames(name) == frames)
            << what << ": " << Lengths(PlayerFrames(name)) << "/ " << Lengths(frames);
    }
    // The frames as the player reads them.
    std::vector<std::vector<BYTE>> PlayerFrames(const std::string& name) const {
        CArchiveReader reader;
        reader.SetRoot(m_root.path().toStdString());
        reader.SetFolder(name);
        std::vector<std::vector<BYTE>> out;
        EXPECT_TRUE(reader.Open());
        for (int k = 0; k < reader.GetFrameCount(); ++k) {
            std::vector<BYTE> buffer;
            const std::int64_t n = reader.ReadFrame(buffer, reader.RecordOfFrame(k));
            buffer.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
            out.push_back(buffer);
        }
        return out;
    }
    std::size_t DataFileCount(const std::string& name) const {
        std::size_t n = 0;
        for (const auto& e : fs::directory_iterator(Folder(name)))
            n += e.path().filename() != "index.idx" ? 1 : 0;
        return n;
    }
    fs::path DataFile(const std::string& name) const {
        for (const auto& e : fs::directory_iterator(Folder(name)))
            if (e.path().filename() != "index.idx")
                return e.path();
        return {};
    }

    CSimulatedClock m_clock{COleDateTime(2006, 3, 14, 9, 29, 59)};
    QTemporaryDir m_root;
    CImageArchive m_archive;
};

TEST_F(ImageArchiveTest, ThreeWidthsGiveTheirKindsTimesAndBackToBackFrames) {
    ASSERT_TRUE(m_archive.PrepareFolder("20060314_09"));
    std::vector<std::vector<BYTE>> frames;
    for (int width : {160, 320, 640}) {
        frames.push_back(Jpeg(width, width * 3 / 4, width));
        EXPECT_GE(m_archive.AddFrame(CImageArchive::KindOfWidth(width), frames.back().data(),
                                     static_cast<std::int64_t>(frames.back().size())),
                  0);
        m_clock.Advance(1000);
    }
    EXPECT_EQ(fs::file_size(Folder("20060314_09") + "index.idx"), 21u);
    std::vector<ArchiveFrame> read;
    std::string why;
    ASSERT_TRUE(corvanta::test::ReadArchiveFolder(Folder("20060314_09"), read, why)) << why;
    ASSERT_EQ(read.size(), 3u);
    const int kinds[] = {2, 4, 1};
    std::int64_t offset = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(read[i].kind, kinds[i]);
        EXPECT_EQ(read[i].hour, i == 0 ? 9 : 9);
        EXPECT_EQ(read[i].secondOfHour, i == 0 ? 29 * 60 + 59 : 30 * 60 + static_cast<int>(i) - 1);
        EXPECT_EQ(read[i].offset, offset);
        EXPECT_EQ(read[i].bytes, frames[i]);
        offset += static_cast<std::int64_t>(frames[i].size());
    }
    EXPECT_EQ(m_archive.GetFrameTime(1), "093000");

    // A second object loads what the first wrote, and reads the last frame up to the file's end.
    CImageArchive reader;
    reader.SetRoot(m_root.path().toStdString());
    reader.SetFolder("20060314_09");
    ASSERT_TRUE(reader.Load());
    EXPECT_EQ(reader.GetFrameCount(), 3);
    EXPECT_EQ(reader.GetFrameKind(2), 1);
    std::vector<BYTE> buffer(frames[2].size());
    EXPECT_EQ(reader.ReadFrame(buffer.data(), static_cast<std::int64_t>(buffer.size()), 2),
              static_cast<std::int64_t>(frames[2].size()));
    EXPECT_EQ(buffer, frames[2]);
    EXPECT_EQ(reader.ReadFrame(buffer.data(), static_cast<std::int64_t>(buffer.size()) - 1, 2), 0);
}

TEST_F(ImageArchiveTest, LoadCountsRecordsByTheFormatRule) {
    struct Case {
        std::vector<BYTE> index;
        int frames;
    };
    const std::vector<BYTE> r1 = {0x89, 0, 0, 0, 0, 0, 0}, r2 = {0x89, 1, 0, 10, 0, 0, 0},
                            end = {0xE9, 2, 0, 5, 0, 0, 0};
    std::vector<BYTE> thirteen = r1, twelve = r1, ended = r1;
    thirteen.insert(thirteen.end(), r2.begin(), r2.end() - 1);
    twelve.insert(twelve.end(), r2.begin(), r2.end() - 2);
    ended.insert(ended.end(), r2.begin(), r2.end());
    ended.insert(ended.end(), end.begin(), end.end());
    ended.insert(ended.end(), r2.begin(), r2.end());
    const Case cases[] = {{thirteen, 2}, {twelve, 1}, {ended, 2}};
    for (const Case& c : cases) {
        const std::string dir = Folder("20060314_10");
        fs::remove_all(dir);
        fs::create_directory(dir);
        std::ofstream(dir + "index.idx", std::ios::binary)
            .write(reinterpret_cast<const char*>(c.index.data()),
                   static_cast<std::streamsize>(c.index.size()));
        std::ofstream(dir + "abcdef.image", std::ios::binary) << "0123456789";
        CImageArchive reader;
        reader.SetRoot(m_root.path().toStdString());
        reader.SetFolder("20060314_10");
        ASSERT_TRUE(reader.Load());
        EXPECT_EQ(reader.GetFrameCount(), c.frames) << c.index.size();
        EXPECT_EQ(reader.GetDataName(), "abcdef");
    }
    fs::remove_all(Folder("20060314_10"));
}

TEST_F(ImageArchiveTest, LoadReadsNoMoreOfAHugeIndexThanAFolderHolds) {
    // An index of 64 GiB (sparse: two records, then zeros, which are deleted records) loads as a full
    // folder, reading only what a folder can hold.
    const std::string dir = Folder("20060314_10");
    fs::create_directory(dir);
    std::ofstream(dir + "abcdef.image", std::ios::binary) << "0123456789";
    std::ofstream(dir + "index.idx", std::ios::binary).write("\x89\0\0\0\0\0\0\x89\1\0\5\0\0\0", 14);
    std::error_code ec;
    fs::resize_file(dir + "index.idx", 64ull << 30, ec);
    if (ec)
        GTEST_SKIP() << "no sparse file of 64 GiB here: " << ec.message();
    const long before = PeakKiB();
    CImageArchive reader;
    reader.SetRoot(m_root.path().toStdString());
    reader.SetFolder("20060314_10");
    ASSERT_TRUE(reader.Load());
    EXPECT_EQ(reader.GetFrameCount(), CImageArchive::kMaxFrameNumber + 1);
    EXPECT_EQ(reader.GetDeletedCount(), CImageArchive::kMaxFrameNumber - 1);
    EXPECT_EQ(reader.GetFrameKind(1), 4);
    EXPECT_EQ(reader.GetFrameTime(1), "090001");
    EXPECT_LT(PeakKiB() - before, 64 * 1024);
    reader.Reset();
    fs::remove_all(dir);
}

TEST_F(ImageArchiveTest, SearchesRunsAndNthFrameBack) {
    ASSERT_TRUE(m_archive.PrepareFolder("20060314_09"));
    const std::vector<BYTE> jpeg = Jpeg(16, 16, 1);
    const int kinds[] = {4, 4, 4, 0, 0, 4, 4, 2, 2, 2};
    const std::int64_t steps[] = {1000, 0, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000};
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(m_archive.AddFrame(4, jpeg.data(), static_cast<std::int64_t>(jpeg.size())), i);
        m_archive.SetFrameKind(i, kinds[i]);
        m_clock.Advance(steps[i]);
    }
    // Times: 092959, 093000, 093000, 093001, ...
    const int before = m_archive.FindAtOrBefore("093000");
    EXPECT_TRUE(before == 1 || before == 2) << before;
    EXPECT_EQ(m_archive.FindAtOrBefore("092958"), -1);
    EXPECT_EQ(m_archive.FindAtOrAfter("093009"), -1);
    EXPECT_EQ(m_archive.FindAtOrAfter("093002"), 4);
    EXPECT_EQ(m_archive.FindAtOrBefore("235959"), 9);

    // Kinds set by hand: the counts follow the kind table.
    EXPECT_EQ(m_archive.CountFrames(0, 9), 8);
    EXPECT_EQ(m_archive.CountFrames(5, 4), -1);

    std::string line;
    m_archive.WriteKindRuns(0, 9, line);
    const std::string name = m_archive.GetDataName();
    EXPECT_EQ(line, "Array(\"20060314_09\",\"" + name +
                        "\",\"0\",\"4\",\"3\",\"5\",\"4\",\"2\",\"7\",\"2\",\"3\")\r\n");
    line.clear();
    m_archive.WriteKindRuns(-1, 9, line);
    EXPECT_EQ(line, "");
}

TEST_F(ImageArchiveTest, FindNthFrameBackSkipsDeletedFrames) {
    const std::string dir = Folder("20060314_09");
    fs::create_directory(dir);
    const int kinds[] = {4, 4, 4, 0, 0, 4, 4, 2, 2, 2};
    const std::vector<BYTE> jpeg = Jpeg(16, 16, 2);
    std::ofstream index(dir + "index.idx", std::ios::binary), data(dir + "abcdef.image", std::ios::binary);
    for (int i = 0; i < 10; ++i) {
        const std::uint32_t at = static_cast<std::uint32_t>(i) * static_cast<std::uint32_t>(jpeg.size());
        const char record[7] = {static_cast<char>(kinds[i] << 5 | 9),
                                0,
                                0,
                                static_cast<char>(at & 0xFF),
                                static_cast<char>(at >> 8 & 0xFF),
                                static_cast<char>(at >> 16),
                                0};
        index.write(record, 7);
        data.write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
    }
    index.close();
    data.close();
    ASSERT_TRUE(m_archive.PrepareFolder("20060314_09"));
    EXPECT_EQ(m_archive.GetDeletedCount(), 2);
    EXPECT_EQ(m_archive.FindNthFrameBack(3, 9), 7);
    EXPECT_EQ(m_archive.FindNthFrameBack(8, 9), 0);
    EXPECT_EQ(m_archive.FindNthFrameBack(9, 9), -1);
    EXPECT_EQ(m_archive.FindNthFrameBack(0, 9), -1);
}

TEST_F(ImageArchiveTest, FullFolderAndTwoGigabytesRefuseWithFilesUnchanged) {
    const std::vector<BYTE> jpeg = Jpeg(16, 16, 3);
    // A folder of 2,592,001 frames (deleted ones, then one of the frame in the data file) takes no
    // more. Its last record names that frame: records of zeros alone name none, and a writer drops
    // them.
    const std::string full = Folder("20060314_09");
    fs::create_directory(full);
    Append(full + "abcdef.image", jpeg);
    std::ofstream(full + "index.idx").close();
    fs::resize_file(full + "index.idx", CImageArchive::kMaxFrameNumber * 7ull);
    Append(full + "index.idx", {0x89, 0, 0, 0, 0, 0, 0});
    ASSERT_TRUE(m_archive.PrepareFolder("20060314_09"));
    ASSERT_EQ(m_archive.GetFrameCount(), CImageArchive::kMaxFrameNumber + 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(m_archive.AddFrame(4, jpeg.data(), static_cast<std::int64_t>(jpeg.size())), -1);
    EXPECT_EQ(m_archive.AddFrame(4, jpeg.data(), static_cast<std::int64_t>(jpeg.size())), -1);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("20060314_09/ is full"), std::string::npos) << log;
    EXPECT_EQ(log.find("is full", log.find("is full") + 1), std::string::npos) << log;
    EXPECT_EQ(fs::file_size(full + "index.idx"), (CImageArchive::kMaxFrameNumber + 1) * 7ull);
    EXPECT_EQ(fs::file_size(full + "abcdef.image"), jpeg.size());
    m_archive.Reset();
    fs::remove_all(full);

    // A data file 100 bytes short of 2 GiB (sparse) refuses a 200-byte frame; the next hour takes it.
    const std::string big = Folder("20060314_10");
    fs::create_directory(big);
    const std::vector<BYTE> first = Jpeg(16, 16, 4);
    std::ofstream(big + "abcdef.image", std::ios::binary)
        .write(reinterpret_cast<const char*>(first.data()), static_cast<std::streamsize>(first.size()));
    std::ofstream(big + "index.idx", std::ios::binary).write("\x2a\0\0\0\0\0\0", 7);
    ASSERT_TRUE(m_archive.PrepareFolder("20060314_10"));
    fs::resize_file(DataFile("20060314_10"), (1ull << 31) - 100);
    m_archive.Reset();
    m_archive.SetFolder("");
    // Load takes the length as the file holds it (a frame padded with zeros is still one frame).
    m_archive.SetFolder("20060314_10");
    ASSERT_TRUE(m_archive.Load());
    const std::vector<BYTE> small(200, 0xFF);
    EXPECT_EQ(m_archive.AddFrame(4, small.data(), 200), -1);
    EXPECT_EQ(fs::file_size(big + "abcdef.image"), (1ull << 31) - 100);
    EXPECT_EQ(fs::file_size(big + "index.idx"), 7u);
    ASSERT_TRUE(m_archive.PrepareFolder("20060314_11"));
    EXPECT_EQ(m_archive.AddFrame(4, jpeg.data(), static_cast<std::int64_t>(jpeg.size())), 0);
    m_archive.Reset();
    fs::remove_all(big);
}

TEST_F(ImageArchiveTest, DamagedFramesReadAsEmpty) {
    const std::string dir = Folder("20060314_09");
    fs::create_directory(dir);
    std::ofstream(dir + "abcdef.image", std::ios::binary) << std::string(100, 'x');
    struct Case {
        std::vector<std::int32_t> offsets;
        int frame;
        std::int64_t capacity;
        std::int64_t expect;
    };
    const Case cases[] = {
        {{0, 40}, 0, 1000, 40}, // sound
        {{0, 40}, 1, 1000, 60}, // the last frame runs to the file's end
        {{50, 40}, 0, 1000, 0}, // offsets backwards
        {{0, 400}, 0, 1000, 0}, // next offset past the data file
        {{0, 400}, 1, 1000, 0}, // start past the data file
        {{-5, 40}, 0, 1000, 0}, // negative start
        {{0, 40}, 1, 59, 0},    // over the capacity
        {{0, 40}, 2, 1000, 0},  // no such frame
    };
    for (const Case& c : cases) {
        std::ofstream index(dir + "index.idx", std::ios::binary | std::ios::trunc);
        for (std::int32_t o : c.offsets) {
            const std::uint32_t u = static_cast<std::uint32_t>(o);
            const char record[7] = {static_cast<char>(0x29),
                                    0,
                                    0,
                                    static_cast<char>(u & 0xFF),
                                    static_cast<char>(u >> 8 & 0xFF),
                                    static_cast<char>(u >> 16 & 0xFF),
                                    static_cast<char>(u >> 24)};
            index.write(record, 7);
        }
        index.close();
        CImageArchive reader;
        reader.SetRoot(m_root.path().toStdString());
        reader.SetFolder("20060314_09");
        ASSERT_TRUE(reader.Load());
        std::vector<BYTE> buffer(1000);
        EXPECT_EQ(reader.ReadFrame(buffer.data(), c.capacity, c.frame), c.expect)
            << c.offsets[0] << " " << c.offsets[1] << " frame " << c.frame;
    }
    // A torn last record: its frame reads as empty, the one before runs to the file's end.
    fs::resize_file(dir + "index.idx", 13);
    CImageArchive reader;
    reader.SetRoot(m_root.path().toStdString());
    reader.SetFolder("20060314_09");
    ASSERT_TRUE(reader.Load());
    std::vector<BYTE> buffer(1000);
    EXPECT_EQ(reader.ReadFrame(buffer.data(), 1000, 1), 0);
    EXPECT_EQ(reader.GetFrameTime(1), "090000");
    reader.Reset();
    fs::remove_all(dir);
}

std::vector<std::pair<int, std::size_t>> Added(corvanta::test::ChildProcess& child,
                                               std::string* rest = nullptr) {
    std::vector<std::pair<int, std::size_t>> added;
    while (auto line = child.ReadLine(std::chrono::seconds(30))) {
        int frame = 0;
        std::size_t length = 0;
        if (std::sscanf(line->c_str(), "added %d %zu", &frame, &length) == 2)
            added.emplace_back(frame, length);
        else if (rest)
            *rest += *line + "\n";
    }
    return added;
}

TEST_F(ImageArchiveTest, FailedWriteLeavesFilesAsTheyWereAndOneBox) {
    const std::string root = m_root.path().toStdString();
    {
        corvanta::test::ChildProcess child;
        ASSERT_TRUE(child.Start({corvanta::test::HelperPath("archivewriter"), root, "20060314_09", "3"}));
        EXPECT_EQ(Added(child).size(), 3u);
        EXPECT_EQ(child.Wait(), 0);
    }
    const fs::path data = DataFile("20060314_09");
    const std::vector<BYTE> before = Slurp(data), index = Slurp(Folder("20060314_09") + "index.idx");
    // The limit lets part of the next frame reach the data file.
    corvanta::test::ChildProcess child;
    ASSERT_TRUE(child.Start({corvanta::test::HelperPath("archivewriter"), root, "20060314_09", "2",
                             std::to_string(before.size() + 100)}));
    std::string rest;
    EXPECT_TRUE(Added(child, &rest).empty());
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_NE(rest.find("boxes 1\n"), std::string::npos) << rest;
    EXPECT_NE(rest.find("box Error|FILE EXCEPTION: The disk is full"), std::string::npos) << rest;
    EXPECT_EQ(Slurp(data), before);
    EXPECT_EQ(Slurp(Folder("20060314_09") + "index.idx"), index);

    corvanta::test::ChildProcess next;
    ASSERT_TRUE(next.Start({corvanta::test::HelperPath("archivewriter"), root, "20060314_09", "1"}));
    const auto added = Added(next);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].first, 3);
    EXPECT_EQ(next.Wait(), 0);
    ASSERT_TRUE(m_archive.PrepareFolder("20060314_09"));
    std::vector<BYTE> buffer(added[0].second);
    EXPECT_EQ(m_archive.ReadFrame(buffer.data(), static_cast<std::int64_t>(buffer.size()), 3),
              static_cast<std::int64_t>(added[0].second));
}

TEST_F(ImageArchiveTest, KilledWritersLoseAtMostTheFrameInFlight) {
    const std::string root = m_root.path().toStdString();
    std::vector<std::size_t> reported; // frame number -> length, for the frames a writer said it added
    for (int kill = 0; kill < 20; ++kill) {
        corvanta::test::ChildProcess child;
        ASSERT_TRUE(
            child.Start({corvanta::test::HelperPath("archivewriter"), root, "20060314_09", "1000000"}));
        std::string out;
        for (int n = 0; n < 1 + kill % 7; ++n) {
            auto line = child.ReadLine(std::chrono::seconds(30));
            ASSERT_TRUE(line.has_value());
            out += *line + "\n";
        }
        child.Kill(9);
        child.Wait();
        // Every line printed before the kill is in the pipe: all the frames this writer reported.
        out += child.ReadAll(std::chrono::seconds(30));
        bool firstLine = true;
        for (std::size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1) {
            int frame = 0;
            std::size_t length = 0;
            if (std::sscanf(out.substr(at, end - at).c_str(), "added %d %zu", &frame, &length) != 2)
                continue;
            if (firstLine) {
                // The killed writer before may have left one frame it never reported, no more.
                EXPECT_GE(static_cast<std::size_t>(frame), reported.size());
                EXPECT_LE(static_cast<std::size_t>(frame), reported.size() + 1);
                firstLine = false;
            }
            reported.resize(static_cast<std::size_t>(frame) + 1);
            reported[static_cast<std::size_t>(frame)] = length;
        }
    }
    // Continued: what the killed writers left is cut, and every reported frame reads back.
    ASSERT_TRUE(m_archive.PrepareFolder("20060314_09"));
    EXPECT_GE(static_cast<std::size_t>(m_archive.GetFrameCount()), reported.size());
    EXPECT_LE(static_cast<std::size_t>(m_archive.GetFrameCount()), reported.size() + 1);
    std::vector<BYTE> buffer(1 << 20);
    for (std::size_t i = 0; i < reported.size(); ++i) {
        if (reported[i] != 0) {
            EXPECT_EQ(m_archive.ReadFrame(buffer.data(), static_cast<std::int64_t>(buffer.size()),
                                          static_cast<int>(i)),
                      static_cast<std::int64_t>(reported[i]))
                << i;
        }
    }
    const std::vector<BYTE> jpeg = Jpeg(16, 16, 5);
    const int count = m_archive.GetFrameCount();
    EXPECT_EQ(m_archive.AddFrame(1, jpeg.data(), static_cast<std::int64_t>(jpeg.size())), count);
}

TEST_F(ImageArchiveTest, DataNamesAndDeletedFolders) {
    ASSERT_TRUE(m_archive.PrepareFolder("20060314_09"));
    const std::string name = m_archive.GetDataName();
    ASSERT_EQ(name.size(), 6u);
    EXPECT_EQ(name.find_first_not_of("abcdefgHIJKLMN123OPQRSTuvwxyz456ABCDEFGhijklmn789opqrst0_~UVWXYZ"),
              std::string::npos);
    CImageArchive other;
    other.NewDataName();
    EXPECT_EQ(other.GetDataName(), name);

    const std::vector<BYTE> jpeg = Jpeg(16, 16, 6);
    ASSERT_EQ(m_archive.AddFrame(1, jpeg.data(), static_cast<std::int64_t>(jpeg.size())), 0);
    fs::remove_all(Folder("20060314_09"));
    ASSERT_TRUE(m_archive.PrepareFolder("20060314_09"));
    EXPECT_EQ(m_archive.AddFrame(1, jpeg.data(), static_cast<std::int64_t>(jpeg.size())), 0);
    EXPECT_EQ(fs::file_size(Folder("20060314_09") + "index.idx"), 7u);
}

TEST_F(ImageArchiveTest, ContinuingCutsWhateverFollowsTheLastFrame) {
    // A killed writer's tail: one stray byte, two, or the start of a frame that never got its record.
    const std::vector<BYTE> whole = Jpeg(32, 24, 90),
                            partial(whole.begin(),
                                    whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2));
    const std::vector<BYTE> tails[] = {{0x00}, {0x12, 0x34}, partial};
    for (const std::vector<BYTE>& tail : tails) {
        fs::remove_all(Folder("20060314_09"));
        CImageArchive first;
        first.SetRoot(m_root.path().toStdString());
        const auto frames = Write(first, "20060314_09", 2, 10);
        first.Reset();
        Append(DataFile("20060314_09"), tail);

        CImageArchive next;
        next.SetRoot(m_root.path().toStdString());
        const auto more = Write(next, "20060314_09", 1, 20);
        EXPECT_EQ(next.GetFrameCount(), 3) << tail.size();
        EXPECT_TRUE(Frames("20060314_09") == Joined(frames, more))
            << Lengths(Frames("20060314_09")) << "/ " << Lengths(Joined(frames, more)) << tail.size();
    }
}

std::vector<BYTE> Cat(std::vector<BYTE> a, const std::vector<BYTE>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<BYTE> Record(int kind, std::uint32_t at) {
    return {static_cast<BYTE>(kind << 5 | 9),
            0,
            0,
            static_cast<BYTE>(at & 0xFF),
            static_cast<BYTE>(at >> 8 & 0xFF),
            static_cast<BYTE>(at >> 16 & 0xFF),
            static_cast<BYTE>(at >> 24)};
}

// The frame with an Exif block after its JFIF header that holds pictures of its own: an empty one
// (FF D8 FF D9) at emptyAt and a thumbnail at thumbnailAt.
std::vector<BYTE> WithPictures(const std::vector<BYTE>& jpeg, std::size_t& emptyAt,
                               std::size_t& thumbnailAt) {
    const std::size_t header = 20; // start of image, then the JFIF segment of length 16
    EXPECT_TRUE(jpeg.size() > header && jpeg[2] == 0xFF && jpeg[3] == 0xE0 && jpeg[5] == 16);
    const std::vector<BYTE> thumbnail = Jpeg(8, 8, 1);
    std::vector<BYTE> block = {'E', 'x', 'i', 'f', 0, 0, 0xFF, 0xD8, 0xFF, 0xD9};
    block = Cat(block, thumbnail);
    const std::size_t length = block.size() + 2;
    std::vector<BYTE> out(jpeg.begin(), jpeg.begin() + header);
    out =
        Cat(Cat(out, {0xFF, 0xE1, static_cast<BYTE>(length >> 8), static_cast<BYTE>(length & 0xFF)}), block);
    emptyAt = header + 4 + 6;
    thumbnailAt = emptyAt + 4;
    return Cat(out, std::vector<BYTE>(jpeg.begin() + header, jpeg.end()));
}

TEST_F(ImageArchiveTest, ContinuingKeepsEveryFrameItsSoundRecordsName) {
    // Records that name no frame (what a crash or power loss leaves at the index's end, or offsets
    // that point nowhere, into a frame, at a picture inside a frame or back to earlier ones) are
    // dropped; the frames of every other record stay, under their numbers, for the player too. A
    // damaged record in mid-index costs no frame after it.
    const std::string name = "20060314_09", index = Folder(name) + "index.idx";
    // 49 frames written; frame 9 carries pictures of its own.
    std::vector<std::vector<BYTE>> frames;
    std::size_t emptyAt = 0, thumbnailAt = 0;
    for (int i = 0; i < 49; ++i)
        frames.push_back(i == 9 ? WithPictures(Jpeg(32, 24, 10 + i), emptyAt, thumbnailAt)
                                : Jpeg(32, 24, 10 + i));
    WrittenByAnother(name, frames);
    std::vector<std::uint32_t> start = {0}; // of every frame, then the data's end
    for (const auto& f : frames)
        start.push_back(start.back() + static_cast<std::uint32_t>(f.size()));
    const std::uint32_t length = start[10], lastStart = start[9]; // of the first 10 frames
    const std::uint32_t empty = lastStart + static_cast<std::uint32_t>(emptyAt),
                        thumbnail = lastStart + static_cast<std::uint32_t>(thumbnailAt);
    const std::vector<BYTE> originalIndex = Slurp(index), originalData = Slurp(DataFile(name));
    // Records at growing offsets inside frame 9, the pictures inside it among them.
    std::vector<BYTE> stale = Cat(Cat(Record(1, lastStart + 3), Record(1, empty)), Record(1, thumbnail));
    for (std::uint32_t at = thumbnail + 5; at < length; at += 29)
        stale = Cat(stale, Record(1, at));
    enum InFlight { None, Half, Whole }; // how much of the next frame is there, without its record
    struct Case {
        const char* what;
        std::vector<BYTE> tail;
        int garbled = -1; // this record is written over with `record`
        std::vector<BYTE> record = {};
        int count = 10; // whole frames with their records
        InFlight inFlight = None;
        int broken = -1; // this frame's start of image is wiped
    };
    const Case cases[] = {
        {"a zero-filled record", Record(0, 0)},
        // The torn one still counts by the format rule: it lacks only its last byte.
        {"a zero-filled and a torn record", Cat(Record(0, 0), {0x29, 0, 0, 0, 0, 0})},
        {"an offset past the data", Record(1, length + 100)},
        {"an offset back to frame 3", Record(1, start[3])},
        {"offsets back to frames 2 and 3, in order", Cat(Record(4, start[2]), Record(4, start[3]))},
        {"an offset inside frame 9", Record(1, lastStart + 5)},
        {"an offset at the thumbnail inside frame 9", Record(1, thumbnail)},
        {"an offset at the empty picture inside frame 9", Record(1, empty)},
        {"record 8 garbled past the data", {}, 8, Record(1, length + 100)},
        {"record 8 garbled into frame 9, then a zero-filled record", Record(0, 0), 8,
         Record(1, lastStart + 5)},
        {"record 3 garbled to the thumbnail inside frame 9", {}, 3, Record(1, thumbnail)},
        {"48 frames, record 3 garbled to the frame in flight", {}, 3, Record(1, start[48]), 48, Whole},
        {"stale records at growing offsets inside frame 9", stale},
        // The record before the last garbled to the frame in flight, whole or half written, makes two
        // runs as long: the data tells the writer's.
        {"record 8 garbled to the frame in flight", {}, 8, Record(1, start[10]), 10, Whole},
        {"record 8 garbled to half a frame in flight", {}, 8, Record(1, start[10]), 10, Half},
        {"record 7 garbled to a frame in flight with a thumbnail", {}, 7, Record(1, start[9]), 9, Whole},
        {"record 7 garbled to half a frame in flight with a thumbnail", {}, 7, Record(1, start[9]), 9, Half},
        // Then only the end marker tells them apart.
        {"record 8 garbled to half a frame, frame 8 broken", {}, 8, Record(1, start[10]), 10, Half, 8},
    };
    ASSERT_GT(stale.size(), 16u * 7);
    // Half the frame with pictures holds them whole: an end marker inside it is no end of it.
    ASSERT_LT(thumbnailAt + Jpeg(8, 8, 1).size(), frames[9].size() / 2);
    for (const Case& c : cases) {
        fs::remove_all(Folder(name));
        fs::create_directory(Folder(name));
        std::vector<BYTE> records(originalIndex.begin(), originalIndex.begin() + c.count * 7);
        if (c.garbled >= 0)
            std::copy(c.record.begin(), c.record.end(), records.begin() + c.garbled * 7);
        Append(index, Cat(records, c.tail));
        std::vector<BYTE> data = originalData;
        if (c.broken >= 0)
            std::fill_n(data.begin() + start[static_cast<std::size_t>(c.broken)], 2, BYTE(0));
        const std::vector<BYTE> kept(data.begin(), data.begin() + start[c.count]);
        const std::uint32_t whole = start[c.count + 1] - start[c.count];
        const std::uint32_t inFlight = c.inFlight == Whole ? whole : c.inFlight == Half ? whole / 2 : 0;
        Append(Folder(name) + "abcdef.image",
               std::vector<BYTE>(data.begin(), data.begin() + start[c.count] + inFlight));
        CImageArchive next;
        next.SetRoot(m_root.path().toStdString());
        const auto more = Write(next, name, 1, 100);
        const auto all =
            Joined(std::vector<std::vector<BYTE>>(frames.begin(), frames.begin() + c.count), more);
        EXPECT_EQ(next.GetFrameCount(), c.count + 1) << c.what;
        // The frames' data stays, the frame in flight goes.
        EXPECT_TRUE(Slurp(DataFile(name)) == Cat(kept, more[0]))
            << c.what << ": " << Slurp(DataFile(name)).size() << " bytes, not " << kept.size() << " + "
            << more[0].size();
        if (c.garbled < 0) {
            ExpectHolds(name, all, c.what);
            continue;
        }
        // The frame before the garbled record ends, and the garbled record's frame starts, where the
        // garbled record says; the player reads every other frame.
        std::vector<std::vector<BYTE>> read = PlayerFrames(name);
        if (read.size() == all.size()) {
            read[static_cast<std::size_t>(c.garbled) - 1] = all[static_cast<std::size_t>(c.garbled) - 1];
            read[static_cast<std::size_t>(c.garbled)] = all[static_cast<std::size_t>(c.garbled)];
        }
        EXPECT_TRUE(read == all) << c.what << ": " << Lengths(PlayerFrames(name)) << "/ " << Lengths(all);
        fs::remove_all(Folder(name)); // no reader takes it whole
    }
}

TEST_F(ImageArchiveTest, ContinuingAFolderWithNoSoundRecordKeepsItsData) {
    // Whole frames whose records are all lost: nothing tells them from stray bytes, so they stay and
    // the new frames go after them, the first under record 0.
    const std::string name = "20060314_09", index = Folder(name) + "index.idx";
    WrittenByAnother(name, 10, 10);
    const std::vector<BYTE> originalData = Slurp(DataFile(name));
    const auto length = static_cast<std::uint32_t>(originalData.size());
    std::vector<BYTE> pastTheData;
    for (int i = 0; i < 10; ++i)
        pastTheData = Cat(pastTheData, Record(1, length + 10 * static_cast<std::uint32_t>(i)));
    const std::pair<const char*, std::vector<BYTE>> cases[] = {
        {"an empty index", {}},
        {"a zero-filled index", std::vector<BYTE>(70, 0)},
        {"offsets past the data", pastTheData},
        {"offsets inside frame 0", Cat(Record(1, 5), Record(1, 9))},
    };
    for (const auto& [what, records] : cases) {
        fs::remove_all(Folder(name));
        fs::create_directory(Folder(name));
        Append(index, records);
        Append(Folder(name) + "abcdef.image", originalData);
        CImageArchive next;
        next.SetRoot(m_root.path().toStdString());
        const auto more = Write(next, name, 1, 20);
        EXPECT_EQ(next.GetFrameCount(), 1) << what;
        EXPECT_TRUE(Slurp(DataFile(name)) == Cat(originalData, more[0]))
            << what << ": " << Slurp(DataFile(name)).size() << " bytes, not " << originalData.size() << " + "
            << more[0].size();
        ExpectHolds(name, more, what);
    }
}

TEST_F(ImageArchiveTest, ContinuingAHugeZeroFilledIndexKeepsItsFramesAndReadsLittle) {
    // An index of 64 GiB (sparse: three records, then zeros up to the most a folder holds and
    // beyond): the writer continues after the three frames, reading no more than a folder's records.
    const std::string name = "20060314_09", index = Folder(name) + "index.idx";
    const auto frames = WrittenByAnother(name, 3, 30);
    std::error_code ec;
    fs::resize_file(index, 64ull << 30, ec);
    if (ec)
        GTEST_SKIP() << "no sparse file of 64 GiB here: " << ec.message();
    const long before = PeakKiB();
    const auto all = Joined(frames, Write(m_archive, name, 1, 40));
    EXPECT_LT(PeakKiB() - before, 64 * 1024);
    EXPECT_EQ(m_archive.GetFrameCount(), 4);
    EXPECT_EQ(m_archive.GetDeletedCount(), 0);
    EXPECT_EQ(fs::file_size(index), 28u);
    ExpectHolds(name, all);
}

TEST_F(ImageArchiveTest, ContinuingReadsBoundedHoweverTheRecordsAreCrafted) {
    // A continuation reads the records once, then at most 256 MiB, counted in pages; a folder whose
    // check would take more is left as it is. The frames are a JPEG's start and its end marker,
    // sparse: what lies between reads as zeros.
    const std::string name = "20060314_09", index = Folder(name) + "index.idx";
    // Start of image, a JFIF header, the start of the picture data.
    const std::string head("\xFF\xD8"
                           "\xFF\xE0\0\x10JFIF\0\1\1\0\0\1\0\1\0\0"
                           "\xFF\xDA\0\x08\1\1\0\0\x3F\0",
                           30);
    std::ofstream data;
    auto frame = [&](std::uint32_t at, std::uint32_t length) {
        data.seekp(at).write(head.data(), static_cast<std::streamsize>(head.size()));
        data.seekp(at + length - 2).write("\xFF\xD9", 2);
        return Record(1, at);
    };
    struct Case {
        const char* what;
        int count;                                  // records kept
        std::function<std::vector<BYTE>()> written; // writes the data, answers the records
    };
    const Case cases[] = {
        // Records that send the check back over long frames again and again: a whole frame, 2 MB
        // that hold no JPEG with 16 records in them, then 8 frames of a 7 MB picture and 1.5 MB that
        // hold none.
        {"long frames", 25,
         [&] {
             std::vector<BYTE> records = frame(0, 1000);
             for (std::uint32_t i = 0; i < 16; ++i)
                 records = Cat(records, Record(1, 2000 + i * 4096));
             std::uint32_t at = 1000 + (2 << 20);
             for (int i = 0; i < 8; ++i, at += (7 << 20) + (3 << 19))
                 records = Cat(records, frame(at, 7 << 20));
             data.seekp(at - 1).write("", 1);
             return records;
         }},
        // Records in reverse order, each at a frame's start: each takes a read of its own, more than
        // the bound holds.
        {"records in reverse order", 70000,
         [&] {
             std::vector<BYTE> records;
             for (std::uint32_t i = 70000; i-- > 0;)
                 records = Cat(std::move(records), frame(i * 32, 32));
             return records;
         }},
    };
    for (const Case& c : cases) {
        fs::create_directory(Folder(name));
        data.open(Folder(name) + "abcdef.image", std::ios::binary);
        const std::vector<BYTE> records = c.written();
        data.close();
        Append(index, records);
        const long long before = ReadBytes();
        Write(m_archive, name, 1, 40);
        EXPECT_LT(ReadBytes() - before, static_cast<long long>(records.size()) + (256 << 20)) << c.what;
        EXPECT_EQ(m_archive.GetFrameCount(), c.count + 1) << c.what;
        m_archive.Reset();
        fs::remove_all(Folder(name)); // no reader takes frames without a picture
    }
}

TEST_F(ImageArchiveTest, DeletedFilesOfTheBoundFolderStartItAfresh) {
    struct Case {
        bool index, data;
    };
    for (const Case c : {Case{true, true}, Case{false, true}, Case{true, false}}) {
        fs::remove_all(Folder("20060314_09"));
        Write(m_archive, "20060314_09", 2, 30);
        if (c.index)
            fs::remove(Folder("20060314_09") + "index.idx");
        if (c.data)
            fs::remove(DataFile("20060314_09"));
        const auto after = Write(m_archive, "20060314_09", 2, 40);
        EXPECT_EQ(m_archive.GetFrameCount(), 2) << c.index << c.data;
        EXPECT_EQ(DataFileCount("20060314_09"), 1u) << c.index << c.data;
        EXPECT_TRUE(Frames("20060314_09") == after)
            << Lengths(Frames("20060314_09")) << "/ " << Lengths(after) << c.index << c.data;
        m_archive.Reset();
    }
}

TEST_F(ImageArchiveTest, AnExistingIndexIsContinuedOrEmptiedNeverOverwritten) {
    // Its data file under another base name is found as readers find it.
    const auto frames = Write(m_archive, "20060314_09", 2, 50);
    m_archive.Reset();
    const fs::path data = DataFile("20060314_09");
    fs::rename(data, data.parent_path() / "renamed.image");
    CImageArchive next;
    next.SetRoot(m_root.path().toStdString());
    const auto more = Write(next, "20060314_09", 1, 60);
    EXPECT_EQ(next.GetFrameCount(), 3);
    EXPECT_EQ(DataFileCount("20060314_09"), 1u);
    EXPECT_TRUE(Frames("20060314_09") == Joined(frames, more))
        << Lengths(Frames("20060314_09")) << "/ " << Lengths(Joined(frames, more));
    next.Reset();

    // An index whose data file is gone: its records point nowhere, the folder starts afresh.
    fs::remove(DataFile("20060314_09"));
    CImageArchive third;
    third.SetRoot(m_root.path().toStdString());
    const auto fresh = Write(third, "20060314_09", 1, 70);
    EXPECT_EQ(third.GetFrameCount(), 1);
    EXPECT_TRUE(Frames("20060314_09") == fresh) << Lengths(Frames("20060314_09")) << "/ " << Lengths(fresh);
    third.Reset();
}

TEST_F(ImageArchiveTest, RecordsBesideAFileThatIsNoDataFileAreLeftAlone) {
    // Readers take only "*.image": a data file named "*.IMAGE" (as a copy from a case-blind file
    // system may leave it) is none of theirs, but the records may be its frames.
    const auto frames = Write(m_archive, "20060314_09", 20, 100);
    m_archive.Reset();
    const fs::path data = DataFile("20060314_09"), index = Folder("20060314_09") + "index.idx";
    const fs::path upper = data.parent_path() / (data.stem().string() + ".IMAGE");
    fs::rename(data, upper);
    const std::vector<BYTE> records = Slurp(index), bytes = Slurp(upper);

    CImageArchive next;
    next.SetRoot(m_root.path().toStdString());
    const std::vector<BYTE> jpeg = Jpeg(32, 24, 5);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(next.PrepareFolder("20060314_09"));
        EXPECT_EQ(next.AddFrame(1, jpeg.data(), static_cast<std::int64_t>(jpeg.size())), -1);
        m_clock.Advance(1000);
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Slurp(index), records);
    EXPECT_EQ(Slurp(upper), bytes);
    EXPECT_EQ(DataFileCount("20060314_09"), 1u);
    std::size_t lines = 0;
    for (std::size_t at = log.find("left alone"); at != std::string::npos;
         at = log.find("left alone", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << log;
    next.Reset();

    // Named as readers name it, the folder is continued whole.
    fs::rename(upper, data);
    CImageArchive third;
    third.SetRoot(m_root.path().toStdString());
    const auto more = Write(third, "20060314_09", 1, 200);
    EXPECT_EQ(third.GetFrameCount(), 21);
    EXPECT_TRUE(Frames("20060314_09") == Joined(frames, more))
        << Lengths(Frames("20060314_09")) << "/ " << Lengths(Joined(frames, more));
    third.Reset();
}

TEST_F(ImageArchiveTest, AnEndRecordIsContinuedAfterTheLastRecord) {
    const auto frames = Write(m_archive, "20060314_09", 3, 80);
    m_archive.Reset();
    // Frame 1's record becomes an end record: the loader stops there, the writer does not.
    std::fstream index(Folder("20060314_09") + "index.idx", std::ios::binary | std::ios::in | std::ios::out);
    index.seekp(7);
    index.put(static_cast<char>(7 << 5 | 9));
    index.close();
    CImageArchive reader;
    reader.SetRoot(m_root.path().toStdString());
    reader.SetFolder("20060314_09");
    ASSERT_TRUE(reader.Load());
    EXPECT_EQ(reader.GetFrameCount(), 1);

    const auto more = Write(m_archive, "20060314_09", 1, 90);
    ASSERT_EQ(m_archive.GetFrameCount(), 4);
    EXPECT_TRUE(Frames("20060314_09") == Joined(frames, more))
        << Lengths(Frames("20060314_09")) << "/ " << Lengths(Joined(frames, more));
    // The live archive reads its new frame under its own number.
    std::vector<BYTE> buffer(more[0].size());
    EXPECT_EQ(m_archive.ReadFrame(buffer.data(), static_cast<std::int64_t>(buffer.size()), 3),
              static_cast<std::int64_t>(more[0].size()));
    EXPECT_EQ(buffer, more[0]);
    EXPECT_EQ(m_archive.GetFrameTime(3), "093002");
}

TEST_F(ImageArchiveTest, ReadsOfATornFolderEndAtTheEndMarker) {
    const auto frames = Write(m_archive, "20060314_09", 2, 100);
    m_archive.Reset();
    // A writer killed mid-append, the folder not continued since.
    const std::vector<BYTE> next = Jpeg(32, 24, 110);
    Append(DataFile("20060314_09"),
           std::vector<BYTE>(next.begin(), next.begin() + static_cast<std::ptrdiff_t>(next.size() / 2)));
    CImageArchive reader;
    reader.SetRoot(m_root.path().toStdString());
    reader.SetFolder("20060314_09");
    ASSERT_TRUE(reader.Load());
    std::vector<BYTE> buffer(1 << 16);
    for (int i = 0; i < 2; ++i) {
        const std::int64_t n = reader.ReadFrame(buffer.data(), static_cast<std::int64_t>(buffer.size()), i);
        EXPECT_EQ(n, static_cast<std::int64_t>(frames[static_cast<std::size_t>(i)].size())) << i;
        EXPECT_TRUE(std::equal(frames[static_cast<std::size_t>(i)].begin(),
                               frames[static_cast<std::size_t>(i)].end(), buffer.begin()))
            << i;
    }
    // A frame that fits without the tail is read.
    EXPECT_EQ(reader.ReadFrame(buffer.data(), static_cast<std::int64_t>(frames[1].size()), 1),
              static_cast<std::int64_t>(frames[1].size()));
}

TEST_F(ImageArchiveTest, OneWriterPerFolderAcrossProcesses) {
    const std::string root = m_root.path().toStdString();
    corvanta::test::ChildProcess camera;
    ASSERT_TRUE(
        camera.Start({corvanta::test::HelperPath("archivewriter"), root, "20060314_09", "2", "hold"}));
    std::string rest;
    while (auto line = camera.ReadLine(std::chrono::seconds(30))) {
        rest += *line + "\n";
        if (*line == "holding")
            break;
    }
    ASSERT_NE(rest.find("holding"), std::string::npos) << rest;
    // The holder is between a frame's data and its record: nobody else may cut that.
    Append(DataFile("20060314_09"), {0xFF, 0xD8, 0xFF});
    const std::vector<BYTE> data = Slurp(DataFile("20060314_09")),
                            index = Slurp(Folder("20060314_09") + "index.idx");

    const std::vector<BYTE> jpeg = Jpeg(32, 24, 120);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(m_archive.PrepareFolder("20060314_09"));
        EXPECT_EQ(m_archive.AddFrame(1, jpeg.data(), static_cast<std::int64_t>(jpeg.size())), -1);
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(Slurp(DataFile("20060314_09")) == data);
    EXPECT_TRUE(Slurp(Folder("20060314_09") + "index.idx") == index);
    // One line for the folder, however many frames it refuses.
    const std::size_t line = log.find("20060314_09");
    EXPECT_NE(line, std::string::npos) << log;
    EXPECT_EQ(log.find("20060314_09", line + 1), std::string::npos) << log;

    // Once the other writer is gone the folder is continued where it ended.
    ASSERT_TRUE(camera.WriteLine("end"));
    EXPECT_EQ(camera.Wait(), 0);
    ASSERT_TRUE(m_archive.PrepareFolder("20060314_09"));
    EXPECT_EQ(m_archive.AddFrame(1, jpeg.data(), static_cast<std::int64_t>(jpeg.size())), 2);
}

} // namespace
