#pragma once
// The report archive: a ZIP file (deflate) in the reporter's temporary folder, "<base>_<n>.zip",
// holding each listed file that exists under its file name without folders, in list order. Two files
// of one name are both kept, the second as "name (2).ext". The archive is made in memory and written
// into the name reserved for it, created new (never through a link).

#include <string>
#include <vector>

// The archive's path, or "" when no listed file exists or the archive cannot be made.
std::string BuildReportZip(const std::string& baseName, const std::vector<std::string>& paths);

// The name a file gets in the archive: the text after the last "/" (the whole path without one).
std::string ArchiveEntryName(const std::string& path);
