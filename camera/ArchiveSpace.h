#pragma once
// The archives' side of the free-space scheme: the panel marks the file systems that run low in the
// shared free-space record (pairs of a drive key and a low flag) and deletes old recordings; a
// camera publishes its limit there and stops writing an archive whose file system is marked low.

#include "platform/DriveKey.h"
#include "platform/WinTypes.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// Writes limitMb into *limitField, then looks up directory's file system among the 128 pairs:
// TRUE with gate untouched for a relative path or one on a file system that needs no pair; at its
// pair the gate becomes (flag == 0) and is the answer; without a pair (an unwritten, all-zero record
// too) FALSE with gate untouched. Leading blanks of directory are skipped.
BOOL CheckArchiveSpace(const std::string& directory, const std::vector<platform::MountedFileSystem>& table,
                       std::int32_t* limitField, const BYTE* pairs, DWORD limitMb, std::atomic<BOOL>& gate);
// Whole megabytes of the files directly inside directory's subfolders (the hour folders).
std::uint64_t ArchiveSizeMB(const std::string& directory);
// Both values with blanks trimmed at both ends, compared as they are written (Linux paths are
// case-sensitive).
BOOL SameArchiveDirectory(const std::string& a, const std::string& b);
