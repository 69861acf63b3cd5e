// The AVI writer's codec libraries: not mapped at a program's start, loaded by the first clip written
// (which ffprobe still reads as before), and a missing library or function named instead of a crash.
#include "platform/AviFile.h"
#include "platform/CodecLibraries.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

using namespace corvanta::test;
namespace fs = std::filesystem;

namespace {

bool Mapped(const std::string& library) {
    return corvanta::test::IsLibraryMapped(library);
}

// Runs ffprobe on the first video stream, decoding it to count frames, and prints bare key=value
// lines, so the checks can search for substrings such as nb_read_frames=6.
std::string Probe(const std::string& file) {
    return RunProgram({"/usr/bin/ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames",
                       "-show_entries",
                       "stream=codec_name,codec_tag_string,r_frame_rate,nb_read_frames,width", "-of",
                       "default=noprint_wrappers=1", file})
        .out;
}

} // namespace

// The first loop holds only if this test runs before anything else in the process writes a clip.
TEST(AviFileCodecs, TheLibrariesLoadWhenTheFirstClipIsWritten) {
    const auto names = platform::Internal::InstalledCodecLibraryNames();
    for (const std::string& name : names)
        EXPECT_FALSE(Mapped(name)) << name << " is mapped before any clip was written";

    const std::string path = DataRoot() + "/short.avi";
    const int width = 64, height = 48, frames = 6;
    {
        platform::CAviFile file;
        ASSERT_TRUE(file.Open(path));
        platform::AviStreamHeader header;
        // Packs the FourCC with its first character in the lowest byte, so the stream carries
        // XVID, which is checked below as codec_tag_string.
        header.handler = 'X' | 'V' << 8 | 'I' << 16 | static_cast<DWORD>('D') << 24;
        platform::SetFrameRate(header, 15.0);
        ASSERT_TRUE(file.CreateStream(header));
        ASSERT_TRUE(file.MakeCompressedStream(3));
        ASSERT_TRUE(file.SetFormat(width, height, 24, true));
        // One 24-bit frame: 64 × 48 × 3 = 9216 bytes.
        std::vector<BYTE> frame(static_cast<std::size_t>(width) * height * 3);
        for (int i = 0; i < frames; ++i) {
            // Each frame is a single grey level, 0, 40, … 200 for frames 0 to 5, so no two frames
            // are the same.
            std::fill(frame.begin(), frame.end(), static_cast<BYTE>(40 * i));
            EXPECT_TRUE(file.Write(frame.data(), frame.size())) << i;
        }
        file.Close();
    }
    for (const std::string& name : names)
        EXPECT_TRUE(Mapped(name)) << name << " is not mapped after a clip was written";

    const std::string stream = Probe(path);
    // ffprobe names the codec of an XVID stream mpeg4, and the rate of 15.0 set above reads back
    // as 15/1.
    EXPECT_NE(stream.find("codec_name=mpeg4"), std::string::npos) << stream;
    EXPECT_NE(stream.find("codec_tag_string=XVID"), std::string::npos) << stream;
    EXPECT_NE(stream.find("r_frame_rate=15/1"), std::string::npos) << stream;
    EXPECT_NE(stream.find("width=64"), std::string::npos) << stream;
    EXPECT_NE(stream.find("nb_read_frames=6"), std::string::npos) << stream;
    fs::remove(path);
}

TEST(AviFileCodecs, AMissingLibraryOrFunctionIsNamed) {
    using platform::Internal::CodecLibrary;
    const auto installed = platform::Internal::InstalledCodecLibraryNames();
    // Library names are indexed by the enum's value, so the installed list is expected in
    // CodecLibrary order.
    const auto slot = [](CodecLibrary library) { return static_cast<std::size_t>(library); };
    struct Case {
        const char* what;
        CodecLibrary library;
        std::string replacement;
        std::vector<std::string> said; // in the error text
    };
    const std::vector<Case> cases = {
        {"no such codec library",
         CodecLibrary::Codec,
         "libcorvanta-no-codec.so.1",
         {"libcorvanta-no-codec.so.1", "cannot be loaded"}},
        {"no such scaling library",
         CodecLibrary::Scale,
         "libcorvanta-no-scale.so.1",
         {"libcorvanta-no-scale.so.1", "cannot be loaded"}},
        // libavutil in place of libswscale lacks the scaler's functions.
        {"a library without the functions",
         CodecLibrary::Scale,
         installed[slot(CodecLibrary::Util)],
         {installed[slot(CodecLibrary::Util)], "has no function sws_"}},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh copy of the installed names, so exactly one library is
        // swapped and the others stay as installed.
        auto names = installed;
        names[slot(c.library)] = c.replacement;
        std::string error;
        // A failed load returns null and fills error with the text that the next loop searches.
        EXPECT_EQ(platform::Internal::LoadCodecLibraries(names, error), nullptr) << c.what;
        for (const std::string& part : c.said)
            EXPECT_NE(error.find(part), std::string::npos) << c.what << ": " << error;
    }

    // The installed libraries have every function.
    std::string error;
    // With nothing swapped the load succeeds. One function each from the scaling library and the
    // format library is checked as present.
    const auto table = platform::Internal::LoadCodecLibraries(installed, error);
    ASSERT_NE(table, nullptr) << error;
    EXPECT_NE(table->sws_scale, nullptr);
    EXPECT_NE(table->avformat_write_header, nullptr);
}
