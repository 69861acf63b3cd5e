#pragma once
// InstallerJob: one announced update that can be downloaded: the installer's URL, the path it gets
// (see InstallerFiles.h), and the product name and version the manifest must name.

#include <string>

namespace updivo {

struct InstallerJob {
    std::string url;
    std::string path;
    std::string product;
    std::string version;
};

} // namespace updivo
