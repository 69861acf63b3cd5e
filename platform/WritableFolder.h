#pragma once
// Whether a program may put files into a folder, asked without making anything: the folder, or when
// it is missing the nearest folder above it that would take it, must let this process create files
// (its mode and owner, a read-only mount, the immutable attribute).

#include <string>

namespace platform {

// 0 when files can be written into folder (made first when missing); else the errno that a write
// would meet (EACCES, EPERM, EROFS, ENOTDIR when a file is in the way, ENOENT for an empty path).
int FolderWriteError(const std::string& folder);

} // namespace platform
