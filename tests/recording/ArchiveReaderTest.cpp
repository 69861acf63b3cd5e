// The player's reader of one archive folder: equal to the reference reader on sound folders (last
// frames included), deleted and end records, damaged frames, and which data file it takes.
#include "recording/ArchiveReader.h"

#include "platform/MessageBox.h"
#include "tests/fixtures/archive-gen/ArchiveGen.h"
#include "tests/fixtures/archive-reader/ArchiveReader.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace corvanta::test;

namespace {

std::string Root() {
    return DataRoot() + "/archive";
}

GenFolder Folder(const std::string& name, std::vector<GenFrame> frames) {
    GenFolder f;
    f.name = name;
    f.frames = std::move(frames);
    return f;
}

std::vector<GenFrame> Kinds(std::initializer_list<int> kinds) {
    std::vector<GenFrame> frames = EverySeconds(13, 10, static_cast<int>(kinds.size()));
    int i = 0;
    for (int kind : kinds)
        frames[static_cast<std::size_t>(i++)].kind = kind;
    return frames;
}

struct Opened {
    CArchiveReader reader;
    explicit Opened(const std::string& name) {
        reader.SetRoot(Root());
        reader.SetFolder(name);
    }
};

std::vector<BYTE> ReadFrameK(CArchiveReader& reader, int k, std::int64_t& n) {
    std::vector<BYTE> buffer;
    n = reader.ReadFrame(buffer, reader.RecordOfFrame(k));
    buffer.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return buffer;
}

// Runs f on a thread of its own, waiting for it up to 30 s while this thread's events run (they
// take up the worker's boxes): false when it had not ended by then (a reader stuck opening the FIFO
// at fifo is then set free by opening the FIFO's other end).
bool EndsWithoutWaiting(const std::function<void()>& f, const std::string& fifo) {
    std::promise<void> done;
    std::future<void> ended = done.get_future();
    std::thread runner([&] {
        f();
        done.set_value();
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool ok = false;
    while (!ok && std::chrono::steady_clock::now() < until) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ok = ended.wait_for(std::chrono::milliseconds(10)) == std::future_status::ready;
    }
    int writer = -1;
    while (!ok && ended.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
        if (writer < 0)
            writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    runner.join();
    if (writer >= 0)
        ::close(writer);
    return ok;
}

// Puts a FIFO in place of a file of the folder.
void MakeFifo(const std::string& path) {
    fs::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
}

} // namespace

TEST(ArchiveReaderTest, EveryFrameEqualsTheReferenceReadersLastOneIncluded) {
    std::string why;
    ASSERT_TRUE(WriteArchiveFolder(Root(), Folder("20240501_13", EverySeconds(13, 10, 360)), why)) << why;
    std::vector<ArchiveFrame> reference;
    ASSERT_TRUE(ReadArchiveFolder(Root() + "/20240501_13", reference, why)) << why;
    Opened o("20240501_13");
    ASSERT_TRUE(o.reader.Open());
    ASSERT_EQ(o.reader.GetRecordCount(), 360);
    ASSERT_EQ(o.reader.GetFrameCount(), 360);
    for (int k = 0; k < 360; ++k) {
        std::int64_t n = 0;
        const std::vector<BYTE> bytes = ReadFrameK(o.reader, k, n);
        ASSERT_EQ(bytes, reference[static_cast<std::size_t>(k)].bytes) << "frame " << k;
    }
    EXPECT_EQ(o.reader.GetFrameTime(359), "135950");
    // Read-only: the folder's files are left as they were.
    EXPECT_EQ(fs::status(Root() + "/20240501_13/index.idx").permissions(),
              fs::status(Root() + "/20240501_13/abcdef.image").permissions());
}

TEST(ArchiveReaderTest, DeletedRecordsAreSkippedAndAnEndRecordEndsTheRecords) {
    struct Case {
        std::vector<GenFrame> frames;
        bool cutLastByte;
        int records, deleted;
        std::vector<int> live;
    };
    const Case cases[] = {
        {Kinds({4, 0, 0, 4, 4}), false, 5, 2, {0, 3, 4}},
        {Kinds({4, 4, 7, 4}), false, 2, 0, {0, 1}},
        {Kinds({4, 4, 4}), true, 3, 0, {0, 1, 2}}, // 7n - 1 bytes still count n records
    };
    for (const Case& c : cases) {
        fs::remove_all(Root());
        GenFolder f = Folder("20240501_13", c.frames);
        f.cutLastByte = c.cutLastByte;
        std::vector<std::vector<unsigned char>> written;
        std::string why;
        ASSERT_TRUE(WriteArchiveFolder(Root(), f, why, &written)) << why;
        Opened o("20240501_13");
        ASSERT_TRUE(o.reader.Open());
        EXPECT_EQ(o.reader.GetRecordCount(), c.records);
        EXPECT_EQ(o.reader.GetDeletedCount(), c.deleted);
        ASSERT_EQ(o.reader.GetFrameCount(), static_cast<int>(c.live.size()));
        for (std::size_t k = 0; k < c.live.size(); ++k) {
            EXPECT_EQ(o.reader.RecordOfFrame(static_cast<int>(k)), c.live[k]);
            std::int64_t n = 0;
            const auto bytes = ReadFrameK(o.reader, static_cast<int>(k), n);
            // The torn last record has no frame; every other one reads as written.
            if (c.cutLastByte && k + 1 == c.live.size())
                EXPECT_EQ(n, 0);
            else
                EXPECT_EQ(bytes, written[static_cast<std::size_t>(c.live[k])]) << k;
        }
        EXPECT_EQ(o.reader.RecordOfFrame(static_cast<int>(c.live.size())), -1);
    }
}

TEST(ArchiveReaderTest, DamagedFramesReadAsZeroOrMinusOneAndTheRestStillReads) {
    platform::CMessageBoxRecorder boxes;
    struct Case {
        const char* what;
        GenFrame middle;
        std::int64_t expect; // -2: the frame's own length
        int frame = 1;       // the frame that shows it
    };
    GenFrame sound;
    sound.hour = 13;
    GenFrame bad = sound;
    bad.badSignature = true;
    GenFrame big3 = sound;
    big3.padTo = 3 * 1024 * 1024;
    GenFrame big9 = sound;
    big9.padTo = 9 * 1024 * 1024;
    GenFrame negative = sound;
    negative.offset = -5;
    GenFrame past = sound;
    past.offset = 100 * 1024 * 1024;
    GenFrame backwards = sound;
    backwards.offset = 0;
    const Case cases[] = {
        {"bad signature", bad, -1}, {"3 MB", big3, -2},         {"9 MB", big9, 0},
        {"negative", negative, 0},  {"past the file", past, 0}, {"backwards", backwards, 0, 0},
    };
    for (const Case& c : cases) {
        fs::remove_all(Root());
        std::vector<GenFrame> frames = EverySeconds(13, 10, 3);
        frames[1] = c.middle;
        frames[1].secondOfHour = 10;
        std::vector<std::vector<unsigned char>> written;
        std::string why;
        ASSERT_TRUE(WriteArchiveFolder(Root(), Folder("20240501_13", frames), why, &written)) << why;
        Opened o("20240501_13");
        ASSERT_TRUE(o.reader.Open()) << c.what;
        std::int64_t n = 0;
        ReadFrameK(o.reader, c.frame, n);
        EXPECT_EQ(n, c.expect == -2 ? static_cast<std::int64_t>(written[1].size()) : c.expect) << c.what;
        // The frames after a damaged one still read (an offset back to 0 spoils the one before it).
        EXPECT_EQ(ReadFrameK(o.reader, 2, n), written[2]) << c.what;
    }
    EXPECT_TRUE(boxes.Records().empty());
}

TEST(ArchiveReaderTest, TheDataFileIsTheFirstEndingInDotImageExactly) {
    struct Case {
        std::string data, second;
        bool exists;
        std::string base;
    };
    const Case cases[] = {
        {"Zb.image", "", true, "Zb"},
        {"b.image", "a.image", true, "a"}, // two writers: the first by name
        {"x.IMAGE", "", false, ""},
        {"x.image.bak", "", false, ""},
    };
    for (const Case& c : cases) {
        fs::remove_all(Root());
        GenFolder f = Folder("20240501_13", EverySeconds(13, 10, 2));
        f.dataName = c.data;
        f.secondDataName = c.second;
        std::string why;
        ASSERT_TRUE(WriteArchiveFolder(Root(), f, why)) << why;
        Opened o("20240501_13");
        EXPECT_EQ(o.reader.Exists(), c.exists ? TRUE : FALSE) << c.data;
        EXPECT_EQ(o.reader.Open(), c.exists ? TRUE : FALSE) << c.data;
        EXPECT_EQ(o.reader.GetBaseName(), c.base) << c.data;
    }
    // Nothing is created: a folder without its index stays without one.
    fs::remove(Root() + "/20240501_13/index.idx");
    Opened o("20240501_13");
    EXPECT_FALSE(o.reader.Open());
    EXPECT_FALSE(fs::exists(Root() + "/20240501_13/index.idx"));
}

TEST(ArchiveReaderTest, AGrowingFoldersFramesEndWhereTheIndexNowSays) {
    GenFolder f = Folder("20240501_13", EverySeconds(13, 10, 3));
    std::vector<std::vector<unsigned char>> written;
    std::string why;
    ASSERT_TRUE(WriteArchiveFolder(Root(), f, why, &written)) << why;
    Opened o("20240501_13");
    ASSERT_TRUE(o.reader.Open());
    GenFrame more;
    more.hour = 13;
    more.secondOfHour = 30;
    more.seed = 40;
    ASSERT_TRUE(AppendArchiveFrame(Root(), f, more, why)) << why;
    // The count stays as opened; the last frame counted still reads whole, and nothing more.
    EXPECT_EQ(o.reader.GetFrameCount(), 3);
    std::int64_t n = 0;
    EXPECT_EQ(ReadFrameK(o.reader, 2, n), written[2]);
    ASSERT_TRUE(o.reader.Open());
    EXPECT_EQ(o.reader.GetFrameCount(), 4);
    EXPECT_EQ(ReadFrameK(o.reader, 3, n), TestJpeg(64, 48, 40));
}

TEST(ArchiveReaderTest, AFifoInPlaceOfAFileIsRefusedWithoutWaiting) {
    // Opening a FIFO for reading waits for a writer: the player's window would hang for good.
    for (const char* name : {"abcdef.image", "index.idx"}) {
        SCOPED_TRACE(name);
        fs::remove_all(Root());
        std::string why;
        ASSERT_TRUE(WriteArchiveFolder(Root(), Folder("20240501_13", EverySeconds(13, 10, 2)), why)) << why;
        const std::string fifo = Root() + "/20240501_13/" + name;
        MakeFifo(fifo);
        platform::CMessageBoxRecorder boxes;
        Opened o("20240501_13");
        EXPECT_TRUE(EndsWithoutWaiting(
            [&] {
                EXPECT_FALSE(o.reader.Exists());
                EXPECT_FALSE(o.reader.Open());
            },
            fifo));
    }
    // A data file that becomes a FIFO after the folder was opened: its frames read as 0, with one box.
    fs::remove_all(Root());
    std::string why;
    ASSERT_TRUE(WriteArchiveFolder(Root(), Folder("20240501_13", EverySeconds(13, 10, 2)), why)) << why;
    Opened o("20240501_13");
    ASSERT_TRUE(o.reader.Open());
    const std::string fifo = Root() + "/20240501_13/abcdef.image";
    MakeFifo(fifo);
    platform::CMessageBoxRecorder boxes;
    EXPECT_TRUE(EndsWithoutWaiting(
        [&] {
            for (int k : {0, 1, 0}) {
                std::int64_t n = -1;
                EXPECT_TRUE(ReadFrameK(o.reader, k, n).empty());
                EXPECT_EQ(n, 0) << k;
            }
        },
        fifo));
    ASSERT_EQ(boxes.Records().size(), 1u);
    EXPECT_EQ(boxes.Records()[0].text, "The file could not be accessed (" + fifo + ").");
}
