// Test helper: appends frames to an archive hour folder and says so on standard output, so that a
// test can kill it mid-append, run it under a file-size limit, or have it keep the folder (a second
// camera's writer) until a line arrives on standard input.
//   archivewriter ROOT FOLDER COUNT [FILE_SIZE_LIMIT | hold]
#include "common/JpegFile.h"
#include "platform/MessageBox.h"
#include "recording/ImageArchive.h"

#include <QCoreApplication>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <sys/resource.h>
#include <vector>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 4)
        return 2;
    platform::CMessageBoxRecorder boxes;
    CImageArchive archive;
    archive.SetRoot(argv[1]);
    if (!archive.PrepareFolder(argv[2]))
        return 3;
    const bool hold = argc > 4 && std::string(argv[4]) == "hold";
    if (argc > 4 && !hold) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{static_cast<rlim_t>(std::stoll(argv[4])), static_cast<rlim_t>(std::stoll(argv[4]))};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    const int count = std::stoi(argv[3]);
    int refused = 0;
    std::vector<BYTE> pixels(64 * 48 * 3);
    std::vector<BYTE> jpeg(1 << 20);
    for (int i = 0; i < count; ++i) {
        for (std::size_t p = 0; p < pixels.size(); ++p)
            pixels[p] = static_cast<BYTE>((p * 7 + static_cast<std::size_t>(i) * 31) & 0xFF);
        const std::size_t n =
            JpegFile::RGBToJpegMemory(jpeg.data(), jpeg.size(), pixels.data(), 64, 48, TRUE, 75);
        const int frame = archive.AddFrame(1, jpeg.data(), static_cast<std::int64_t>(n));
        refused += frame < 0 ? 1 : 0;
        std::printf("%s %d %zu\n", frame >= 0 ? "added" : "refused", frame, n);
        std::fflush(stdout);
    }
    if (refused > 0)
        boxes.WaitForCount(1, 10000);
    std::printf("boxes %zu\n", boxes.Records().size());
    for (const auto& box : boxes.Records())
        std::printf("box %s|%s\n", box.caption.c_str(), box.text.c_str());
    if (hold) {
        std::printf("holding\n");
        std::fflush(stdout);
        std::string line;
        std::getline(std::cin, line);
    }
    std::fflush(stdout);
    return 0;
}
