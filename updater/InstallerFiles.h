#pragma once
// Where installers land and how they are checked before anything runs them.
//
// The folder is "Corvanta Installations" under the data root: this user's own folder, mode 0700
// (platform::PrivateDir refuses a link, another owner or a folder others may write). A file's name
// comes from the update service's text (product "_" version "_setup.exe"), so it is cut down to a
// plain name: every byte outside [A-Za-z0-9._-] becomes "_", a leading "." becomes "_", and it holds
// at most 128 bytes. The path is used only when it resolves to a file directly inside the folder.
//
// A file there counts as an installer only while it verifies against its manifest: a regular file
// (not a link) of the manifest's size and SHA-256 digest.

#include "updater/InstallManifest.h"

#include <string>
#include <string_view>

namespace updivo {

inline constexpr std::size_t kMaxInstallerName = 128;

// The folder with no trailing "/", or "" when it cannot be had.
std::string InstallationsFolder();
// The installer's file name for an announced product and version.
std::string InstallerFileName(std::string_view product, std::string_view version);
// The folder, "/", the file name; "" when there is no folder or the path would leave it.
std::string InstallerPath(std::string_view product, std::string_view version);

enum class FileCheck { Verified, Missing, Mismatch };
// Reads the file through (without following a link) and compares size and digest.
FileCheck VerifyInstallerFile(const std::string& path, const InstallManifest& manifest);

// Verifies the file once more, makes it executable by its owner and starts it with no arguments
// (argv is its path alone; no shell). A file that does not verify is deleted and nothing runs.
// Returns whether it was started; the caller reports nothing either way.
bool RunInstaller(const std::string& path, const InstallManifest& manifest);

} // namespace updivo
