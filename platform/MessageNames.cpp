// Registered window messages: RuntimeDir()/windows/messages lists every name registered in the data
// root, in order, as records of a 2-byte length and the name's bytes; a name's id is 0xC000 plus its
// place in the list. Appends run under an exclusive flock and cut off a record that a process killed
// while writing left half done; readers take a shared flock. Each process caches what it learned.

#include "platform/Messages.h"

#include "platform/DataRoot.h"
#include "platform/WindowTable.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr UINT kFirstMessage = 0xC000;
constexpr std::size_t kMaxNames = 0x4000;
constexpr std::size_t kMaxNameBytes = 255;

std::string Folded(std::string_view name) {
    std::string s(name);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The names of the file in order, and the length of the whole records read.
std::size_t ReadNames(int fd, std::vector<std::string>& names) {
    std::string data;
    char buf[65536];
    ssize_t n;
    off_t at = 0;
    while ((n = pread(fd, buf, sizeof buf, at)) > 0) {
        data.append(buf, static_cast<std::size_t>(n));
        at += n;
    }
    std::size_t pos = 0;
    names.clear();
    while (pos + 2 <= data.size()) {
        std::size_t len = static_cast<unsigned char>(data[pos]) | static_cast<unsigned char>(data[pos + 1])
                                                                      << 8;
        if (len == 0 || len > kMaxNameBytes || pos + 2 + len > data.size())
            break;
        names.push_back(Folded(std::string_view(data).substr(pos + 2, len)));
        pos += 2 + len;
    }
    return pos;
}

} // namespace

UINT RegisterWindowMessage(std::string_view name) {
    if (name.empty() || name.size() > kMaxNameBytes)
        return 0;
    static std::mutex mutex;
    static std::map<std::string, std::map<std::string, UINT>> known; // data root -> folded name -> id
    std::lock_guard guard(mutex);
    std::string key = Folded(name);
    auto& cache = known[DataRoot()];
    if (auto it = cache.find(key); it != cache.end())
        return it->second;

    std::string dir = Internal::WindowsDir();
    if (dir.empty())
        return 0;
    std::string path = dir + "/messages";
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return 0;
    auto lookup = [&](std::vector<std::string>& names) -> UINT {
        for (std::size_t i = 0; i < names.size(); ++i)
            cache.emplace(names[i], static_cast<UINT>(kFirstMessage + i));
        auto it = cache.find(key);
        return it == cache.end() ? 0 : it->second;
    };
    std::vector<std::string> names;
    UINT id = 0;
    while (flock(fd, LOCK_SH) != 0 && errno == EINTR) {
    }
    ReadNames(fd, names);
    id = lookup(names);
    flock(fd, LOCK_UN);
    if (id == 0) {
        while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        std::size_t valid = ReadNames(fd, names);
        id = lookup(names);
        if (id == 0 && names.size() < kMaxNames && ftruncate(fd, static_cast<off_t>(valid)) == 0) {
            std::string record;
            record.push_back(static_cast<char>(name.size() & 0xff));
            record.push_back(static_cast<char>(name.size() >> 8));
            record.append(name);
            if (pwrite(fd, record.data(), record.size(), static_cast<off_t>(valid)) ==
                static_cast<ssize_t>(record.size())) {
                id = static_cast<UINT>(kFirstMessage + names.size());
                cache.emplace(key, id);
            }
        }
        flock(fd, LOCK_UN);
    }
    close(fd);
    return id;
}

} // namespace platform
