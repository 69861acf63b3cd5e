/*
 * Places the reporter's temporary files in a private folder and writes text to them through a
 * buffer. ReportTempFolder checks the folder on each call, and the file functions start from it.
 * BufferedPrintf collects formatted text in one mutex-guarded static buffer that FlushPrintfBuffer
 * writes out. A writer must therefore flush to its own descriptor before another file starts using
 * the buffer.
 */
#include "reporter/TempFiles.h"

#include "platform/DataRoot.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Guards the buffer and its fill level across threads. The buffer keeps no descriptor, so
// whichever fd the next flush gets receives its contents.
std::mutex g_printfMutex;
char g_printfBuffer[8192];
std::size_t g_printfFill = 0;

void WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

} // namespace

std::string ReportTempFolder() {
    std::string folder = platform::PrivateDir("tmp");
    if (folder.empty())
        return {};
    struct stat st {};
    // lstat does not follow a link, so a link in the folder's place fails the directory check.
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
        return {};
    // Group or other permission bits are removed rather than refusing the folder; only a failed
    // chmod refuses it.
    if ((st.st_mode & 077) != 0 && chmod(folder.c_str(), 0700) != 0)
        return {};
    return folder + "/";
}

int CreateUniqueTempFile(std::string& path, const std::string& base, const std::string& extension) {
    std::string folder = ReportTempFolder();
    if (folder.empty())
        return -1;
    for (int n = 0; n < INT_MAX; ++n) {
        std::string candidate = folder + base + "_" + std::to_string(n) + "." + extension;
        int fd =
            open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_DSYNC, 0600);
        if (fd >= 0) {
            path = candidate;
            return fd;
        }
        // Only a taken name moves on to the next number; any other error ends the search.
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

int OpenTempFileForWriting(const std::string& path) {
    return open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
}

int OpenReportFileForReading(const std::string& path) {
    int flags = O_RDONLY | O_CLOEXEC;
    std::string folder = ReportTempFolder();
    // O_NOFOLLOW applies only to paths under the temporary folder; files elsewhere are opened as
    // given, links included.
    if (!folder.empty() && path.compare(0, folder.size(), folder) == 0)
        flags |= O_NOFOLLOW;
    return open(path.c_str(), flags);
}

void BufferedPrintf(int fd, const char* format, ...) {
    std::lock_guard lock(g_printfMutex);
    // Flushing above 7168 leaves room for one full piece: 7168 + 1024 = 8192, the buffer's size.
    if (g_printfFill > 7168) {
        WriteAll(fd, g_printfBuffer, g_printfFill);
        g_printfFill = 0;
    }
    char text[1025];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n <= 0)
        return;
    // vsnprintf returns the untruncated length, so a 2000-character result counts as 1024, which
    // is what the 1025-byte array holds before its terminator.
    std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(n), 1024);
    std::memcpy(g_printfBuffer + g_printfFill, text, length);
    g_printfFill += length;
}

void FlushPrintfBuffer(int fd) {
    std::lock_guard lock(g_printfMutex);
    if (g_printfFill > 0)
        WriteAll(fd, g_printfBuffer, g_printfFill);
    g_printfFill = 0;
}
