#pragma once
// Every file the suite keeps lies under one data root, and every named object is namespaced by it,
// so that two installations (or two parallel test runs) never meet.

#include <string>

namespace platform {

// $CORVANTA_HOME, else $XDG_DATA_HOME/corvanta, else $HOME/.local/share/corvanta. Created (0700) on
// first use; the answer follows the environment, so a test that changes it gets the new root.
std::string DataRoot();

// DataRoot()/run (0700): sockets and lock files of the named objects.
std::string RuntimeDir();

// Creates a folder and its parents with the given mode; true when it exists afterwards.
bool MakeDirs(const std::string& path, unsigned mode = 0700);

} // namespace platform
