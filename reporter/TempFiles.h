#pragma once
// The reporter's temporary files: report texts, registry exports and report archives carry personal
// data, so they live in the data root's own folder ($CORVANTA_HOME/tmp, 0700) and never in a folder
// that others share. The folder is refused when it is not this user's real folder (a link, another
// owner, writable by others), and every file in it is created new (O_EXCL) without following a link:
// a name reserved there cannot be redirected.
//
// The buffered text writer keeps one process-wide buffer of 8192 bytes.

#include <string>

// The folder with a trailing "/", or "" when it cannot be had.
std::string ReportTempFolder();

// Creates folder + base + "_" + n + "." + extension for n = 0, 1, 2 ... (the first name not taken),
// new, owner-only, written through, and returns its open descriptor with the path in `path`; -1 when
// there is no folder or creation fails for another reason than a taken name.
int CreateUniqueTempFile(std::string& path, const std::string& base, const std::string& extension);

// Opens a file of the temporary folder for writing: replaces what is there, but never through a
// link. -1 on failure.
int OpenTempFileForWriting(const std::string& path);

// Opens a file for reading; inside the temporary folder a link is refused. -1 on failure.
int OpenReportFileForReading(const std::string& path);

// Appends the formatted text (at most 1024 characters of it) to the process's buffer, first
// writing the buffer to the file when it holds more than 7168 characters. Write errors are ignored.
void BufferedPrintf(int fd, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Writes what the buffer holds and empties it.
void FlushPrintfBuffer(int fd);
