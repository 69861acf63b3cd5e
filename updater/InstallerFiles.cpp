/*
 * Places, checks and starts installer files in a private folder. InstallerPath builds a sanitized
 * name and confirms it resolves inside that folder. VerifyInstallerFile and RunInstaller open the
 * file without following a symlink and hash it through MatchesManifest against the manifest's size
 * and SHA-256. RunInstaller deletes a file that fails and makes a matching one owner-executable
 * through the same descriptor before starting it.
 */
#include "updater/InstallerFiles.h"

#include "platform/DataRoot.h"
#include "platform/Process.h"

#include <nettle/sha2.h>

#include <array>
#include <memory>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace updivo {

std::string InstallationsFolder() {
    return platform::PrivateDir("Corvanta Installations");
}

std::string InstallerFileName(std::string_view product, std::string_view version) {
    std::string name;
    name.append(product).append("_").append(version).append("_setup.exe");
    // Example: product "My App" and version "2.1" give "My_App_2.1_setup.exe".
    for (char& c : name) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                     c == '_' || c == '-';
        if (!plain)
            c = '_';
    }
    // A leading dot is replaced, so the name never starts with a dot.
    if (name.front() == '.')
        name.front() = '_';
    if (name.size() > kMaxInstallerName)
        name.resize(kMaxInstallerName);
    return name;
}

std::string InstallerPath(std::string_view product, std::string_view version) {
    std::string folder = InstallationsFolder();
    if (folder.empty())
        return {};
    std::string name = InstallerFileName(product, version);
    std::string path = folder + "/" + name;
    // The name cannot hold a "/" or be "." or ".."; still, the file must sit right in the folder.
    char resolvedFolder[PATH_MAX];
    // Both sides are resolved, so links in the folder path still compare equal to the real folder.
    if (!realpath(folder.c_str(), resolvedFolder))
        return {};
    std::string parent = path.substr(0, path.find_last_of('/'));
    char resolvedParent[PATH_MAX];
    if (!realpath(parent.c_str(), resolvedParent) || std::string(resolvedParent) != resolvedFolder ||
        name == "." || name == ".." || name.find('/') != std::string::npos)
        return {};
    return path;
}

namespace {

// Reads the open file through and compares size and digest.
bool MatchesManifest(int fd, const InstallManifest& manifest) {
    struct stat st {};
    // The size is checked before reading, so a wrong-sized file costs no hashing.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uint64_t>(st.st_size) != manifest.size)
        return false;
    sha256_ctx hash;
    sha256_init(&hash);
    std::uint64_t total = 0;
    static constexpr std::size_t kBlock = 1 << 16;
    auto block = std::make_unique<unsigned char[]>(kBlock);
    for (;;) {
        ssize_t n = read(fd, block.get(), kBlock);
        // An interrupted read is retried; any other error fails the check.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        total += static_cast<std::uint64_t>(n);
        // Reading stops if the file grew past the stated size while being read.
        if (total > manifest.size)
            return false;
        sha256_update(&hash, static_cast<std::size_t>(n), block.get());
    }
    std::array<unsigned char, SHA256_DIGEST_SIZE> digest{};
    sha256_digest(&hash, digest.size(), digest.data());
    return total == manifest.size && digest == manifest.sha256;
}

} // namespace

FileCheck VerifyInstallerFile(const std::string& path, const InstallManifest& manifest) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return errno == ENOENT ? FileCheck::Missing : FileCheck::Mismatch;
    bool ok = MatchesManifest(fd, manifest);
    close(fd);
    return ok ? FileCheck::Verified : FileCheck::Mismatch;
}

bool RunInstaller(const std::string& path, const InstallManifest& manifest) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        // A name that exists but cannot be opened is removed.
        if (errno != ENOENT)
            unlink(path.c_str());
        return false;
    }
    bool verified = MatchesManifest(fd, manifest);
    // Executable by its owner only; changed on the file just checked, not on whatever the name
    // points to later.
    bool executable = verified && fchmod(fd, 0700) == 0;
    close(fd);
    if (!verified)
        unlink(path.c_str());
    if (!executable)
        return false;
    platform::CProcess process;
    // The process is started by its path; true only once it has started.
    if (!process.Start({path}))
        return false;
    process.Close();
    return true;
}

} // namespace updivo
