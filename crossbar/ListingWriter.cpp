/*
 * Writes each line with its newline through write(2), looping over partial writes; once any write
 * fails, the writer stays failed.
 */
#include "crossbar/ListingWriter.h"

#include <cerrno>
#include <string>
#include <unistd.h>

namespace crossbar {

bool CListingWriter::WriteLine(std::string_view line) {
    if (m_failed)
        return false;
    std::string bytes(line);
    bytes += '\n';
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A zero-byte write is treated as a failure so the loop cannot spin.
        if (n <= 0) {
            m_failed = true;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace crossbar
