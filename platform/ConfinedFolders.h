#pragma once
// Listing and deleting folders inside one root folder without ever leaving it: nothing follows a
// symbolic link (a link is an entry of its own, removed as such), and nothing enters a mount below
// the root, whatever its file system: a mount point (also a folder of the same file system bound
// there from elsewhere) is left where it is, with what lies below it. Mounts are told by the
// kernel's mount ids, so a place whose mount cannot be told is not entered either. The root itself
// is taken as named; it is the caller's choice of where to work.

#include <functional>
#include <string>
#include <vector>

namespace platform {

// The names of the real folders directly in root (no links, no mount points), in the order the
// system lists them; false when root cannot be opened as a folder or its mount cannot be told.
bool ListSubFolders(const std::string& root, std::vector<std::string>& names);

// The names of the entries of root/name that are not folders (files, links and others); false when
// root/name is not a real folder of root's file system and mount.
bool ListFolderFiles(const std::string& root, const std::string& name, std::vector<std::string>& files);

// Deletes root/name and everything below it, each entry on its own: a read-only folder first gets
// its owner's write permission (a read-only file needs none here), a mount point is left with its
// parents. stop is asked before each entry; once it answers true the deletion ends where it is.
// Failures are skipped. name must be one component; false when it is not or when root/name is not a
// real folder of root's file system and mount.
bool DeleteFolderConfined(const std::string& root, const std::string& name,
                          const std::function<bool()>& stop);

} // namespace platform
