/*
 * Builds the report archive in memory with libzip, then writes it to a file of the temporary
 * folder. BuildReportZip reserves a unique name and reads each listed file whole through
 * ReadWholeFile. It adds a heap copy of the bytes under a name made unique by UniqueEntryName.
 * After zip_close it reads the finished bytes back out of the memory source and writes them with
 * WriteAll. The memory source is held by a unique_ptr for the whole call, so it outlives the
 * archive that writes into it.
 */
#include "reporter/ReportZip.h"

#include "reporter/TempFiles.h"

#include <zip.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Only regular files are read, so a folder, pipe or device path fails here and is left out of the
// archive. A read interrupted by a signal is retried.
bool ReadWholeFile(const std::string& path, std::string& bytes) {
    int fd = OpenReportFileForReading(path);
    if (fd < 0)
        return false;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    bytes.clear();
    char block[65536];
    while (true) {
        ssize_t n = read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            close(fd);
            return false;
        }
        if (n == 0)
            break;
        bytes.append(block, static_cast<std::size_t>(n));
    }
    close(fd);
    return true;
}

// "name (2).ext", "name (3).ext" ... for a name that is taken already.
std::string UniqueEntryName(const std::string& name, std::set<std::string>& taken) {
    // The set holds every name given out so far. For example, a/log.txt then b/log.txt give
    // log.txt and log (2).txt. A leading dot, as in .profile, counts as no extension and gives
    // .profile (2).
    if (taken.insert(name).second)
        return name;
    std::size_t dot = name.find_last_of('.');
    std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    std::string ext = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
    for (int n = 2;; ++n) {
        std::string candidate = stem + " (" + std::to_string(n) + ")" + ext;
        if (taken.insert(candidate).second)
            return candidate;
    }
}

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Frees the memory source when the call ends, on every early return as well.
struct SourceDeleter {
    void operator()(zip_source_t* source) const { zip_source_free(source); }
};

} // namespace

std::string ArchiveEntryName(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string BuildReportZip(const std::string& baseName, const std::vector<std::string>& paths) {
    std::string archivePath;
    // Creating the file claims the name. It is closed and removed at once, and the archive is
    // written to it later by an O_EXCL open that creates it anew.
    int reserved = CreateUniqueTempFile(archivePath, baseName, "zip");
    if (reserved < 0)
        return {};
    close(reserved);
    unlink(archivePath.c_str());

    zip_error_t error;
    zip_error_init(&error);
    std::unique_ptr<zip_source_t, SourceDeleter> memory(zip_source_buffer_create(nullptr, 0, 0, &error));
    zip_error_fini(&error);
    if (!memory)
        return {};
    zip_t* archive = nullptr;
    std::set<std::string> taken;
    for (const std::string& path : paths) {
        std::string bytes;
        if (path.empty() || !ReadWholeFile(path, bytes))
            continue; // missing files are left out
        // The archive is opened only at the first file that could be read, so a list where none is
        // readable returns "" without writing anything.
        if (!archive) {
            zip_error_init(&error);
            archive = zip_open_from_source(memory.get(), ZIP_TRUNCATE, &error);
            zip_error_fini(&error);
            if (!archive)
                break;
            zip_source_keep(memory.get()); // the archive's close must leave the bytes to us
        }
        // One byte is allocated for an empty file, so that malloc(0) returning null is not taken
        // for a lack of memory. With the last argument set to 1, libzip frees the copy itself once
        // the source is done.
        void* copy = std::malloc(bytes.size() ? bytes.size() : 1);
        if (!copy)
            continue;
        std::memcpy(copy, bytes.data(), bytes.size());
        zip_source_t* file = zip_source_buffer(archive, copy, bytes.size(), 1);
        if (!file) {
            std::free(copy);
            continue;
        }
        std::string name = UniqueEntryName(ArchiveEntryName(path), taken);
        zip_int64_t index = zip_file_add(archive, name.c_str(), file, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // zip_file_add leaves a source it failed to add with the caller, so it is freed here;
            // the entry is left out and the next file is tried.
            zip_source_free(file);
            continue;
        }
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0);
    }
    if (!archive)
        return {};
    // zip_close writes the whole archive into the memory source. When it fails, the archive handle
    // stays open and is thrown away with zip_discard.
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        return {};
    }

    // The finished archive lies in the memory source; write it into the reserved name.
    zip_stat_t st;
    // The size is only known after the close, and the source must be opened before it can be read.
    zip_stat_init(&st);
    if (zip_source_stat(memory.get(), &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
        zip_source_open(memory.get()) != 0)
        return {};
    std::string data(static_cast<std::size_t>(st.size), '\0');
    zip_int64_t got = zip_source_read(memory.get(), data.data(), st.size);
    zip_source_close(memory.get());
    if (got < 0 || static_cast<zip_uint64_t>(got) != st.size)
        return {};
    // O_EXCL with O_NOFOLLOW means the bytes go only into a file created new at the reserved name,
    // never into an existing file or a link's target.
    int fd = open(archivePath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return {};
    bool ok = WriteAll(fd, data.data(), data.size());
    if (close(fd) != 0)
        ok = false;
    // A partly written archive is removed rather than returned.
    if (!ok) {
        unlink(archivePath.c_str());
        return {};
    }
    return archivePath;
}
