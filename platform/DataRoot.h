#pragma once
// Every file the suite keeps lies under one data root, and every named object is namespaced by it,
// so that two installations (or two parallel test runs) never meet.
//
// The root and the folders the layer keeps in it belong to the user alone: a folder that another
// user owns, or that other users may write, would let them put files where the programs trust what
// they find, so such a folder is refused (by name, on standard error and in DataRootProblem()) and
// nothing is kept in it. Files are created owner-only (0600) from their first byte.

#include <string>
#include <string_view>

namespace platform {

// $CORVANTA_HOME, else $XDG_DATA_HOME/corvanta, else $HOME/.local/share/corvanta, else
// /tmp/corvanta-<uid>. Created (0700) on first use, and never again by this process once it had it:
// a root removed under a running program (a test's, after the test) stays removed. The answer
// follows the environment, so a test that changes it gets the new root. The path is given also when the
// folder is refused; the layer's own uses of it (registry, named objects, windows, pipes) then fail.
std::string DataRoot();

// The path DataRoot() gives, without making or checking the folder (for a look before first use).
std::string DataRootPath();

// DataRoot() + "/" + relative, with the root and every folder below it on the way made (0700) when
// missing and checked: each must be a folder of this user that no other user (group or others) can
// write. The path, or "" when a folder is refused or cannot be made; *error then receives the errno
// (EACCES for a refusal, ENOTDIR when something else is in the way).
std::string PrivateDir(std::string_view relative, int* error = nullptr);

// PrivateDir("run"): sockets and lock files of the named objects.
std::string RuntimeDir();

// Why the last folder was refused, naming it; "" when none was.
std::string DataRootProblem();

// Creates a folder and its parents with the given mode; true when it exists afterwards. On failure
// errno tells why (ENOTDIR when a file is in the way, ENOENT when it would make again a data root
// this process had).
bool MakeDirs(const std::string& path, unsigned mode = 0700);

} // namespace platform
