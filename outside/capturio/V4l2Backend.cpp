/*
 * Decides where V4L2 device nodes come from: the real /dev directory, opened through CV4l2Device,
 * or a fake backend loaded from the file an environment variable names. V4l2Backend makes that
 * choice again whenever the variable's value differs from the last call.
 */
#include "outside/capturio/V4l2Backend.h"

#include "outside/capturio/FakeV4l2.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <mutex>

namespace capturio {

std::vector<IV4l2Backend::Node> CSystemV4l2Backend::Nodes() {
    std::vector<Node> nodes;
    DIR* dir = opendir("/dev");
    if (!dir)
        return nodes;
    while (dirent* e = readdir(dir)) {
        const char* name = e->d_name;
        if (std::strncmp(name, "video", 5) != 0)
            continue;
        char* end = nullptr;
        long n = std::strtol(name + 5, &end, 10);
        // Only "video" followed by digits up to 4095 passes: "video" and "video0x" are skipped.
        if (end == name + 5 || *end != '\0' || n < 0 || n > 4095)
            continue;
        nodes.push_back({static_cast<int>(n), std::string("/dev/") + name});
    }
    closedir(dir);
    // Numeric order puts video10 after video2, where name order would put it first.
    std::sort(nodes.begin(), nodes.end(), [](const Node& a, const Node& b) { return a.number < b.number; });
    return nodes;
}

std::unique_ptr<IV4l2Device> CSystemV4l2Backend::Open(const std::string& node, CV4l2Device::Mode mode) {
    return CV4l2Device::Open(node, mode);
}

std::shared_ptr<IV4l2Backend> V4l2Backend() {
    static std::mutex lock;
    static std::shared_ptr<IV4l2Backend> backend;
    static std::string describedBy;
    // Read on every call, so a test can change the variable between enumerations.
    const char* variable = std::getenv("CORVANTA_FAKE_V4L2");
    std::string file = variable ? variable : "";
    std::lock_guard guard(lock);
    // An unchanged variable returns the same backend object, so a fake's state persists between
    // calls.
    if (!backend || file != describedBy) {
        describedBy = file;
        if (file.empty()) {
            backend = std::make_shared<CSystemV4l2Backend>();
        } else {
            auto fake = CFakeV4l2Backend::Load(file);
            // Said once per description, where the person who wrote the file will look.
            if (!fake->Problem().empty())
                std::fprintf(stderr, "CORVANTA_FAKE_V4L2: %s\n", fake->Problem().c_str());
            backend = std::move(fake);
        }
    }
    return backend;
}

} // namespace capturio
