#pragma once
// Where the V4L2 sources find their device nodes: the scan of /dev for "videoN" nodes and the open
// of one of them. The machine's own nodes answer, unless CORVANTA_FAKE_V4L2 names a description
// file: then the cards of that file answer instead (FakeV4l2.h), so that programs and tests see
// capture cards on machines that have none.

#include "outside/capturio/V4l2Device.h"

#include <memory>
#include <string>
#include <vector>

namespace capturio {

class IV4l2Backend {
public:
    struct Node {
        int number = 0;   // N of /dev/videoN
        std::string path; // what Open takes
    };

    virtual ~IV4l2Backend() = default;
    // The video nodes in the order of their number.
    virtual std::vector<Node> Nodes() = 0;
    // Null when the node cannot be opened (errno tells why).
    virtual std::unique_ptr<IV4l2Device> Open(const std::string& node, CV4l2Device::Mode mode) = 0;
};

// The nodes of /dev, opened through CV4l2Device.
class CSystemV4l2Backend : public IV4l2Backend {
public:
    std::vector<Node> Nodes() override;
    std::unique_ptr<IV4l2Device> Open(const std::string& node, CV4l2Device::Mode mode) override;
};

// The backend for this process: the fake one while CORVANTA_FAKE_V4L2 names a file (read again
// when the variable changes), else the system's.
std::shared_ptr<IV4l2Backend> V4l2Backend();

} // namespace capturio
