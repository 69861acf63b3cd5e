/*
 * Answers questions about the machine's processes by reading /proc directly. ListProcesses walks
 * /proc and keeps only entries whose names are positive decimal ids, turning each into a
 * ProcessEntry through ReadStat. FindProcess reads a single process the same way.
 * ProcessHoldsSocket compares each link under /proc/<pid>/fd with the text "socket:[inode]". A
 * process that ends between the directory walk and the read of its stat file is dropped from the
 * list, not reported as an error.
 */
#include "platform/ProcessTable.h"

#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace platform {

namespace {

// Accepts only decimal digits from 1 to 0x7fffffff, so "0", "." and "self" are refused. The range
// check runs before each digit is added, so a long string stops there and cannot overflow:
// "21474836480" is refused at its last digit.
bool ParseId(const char* text, std::int32_t& id) {
    if (!*text)
        return false;
    std::int64_t value = 0;
    for (; *text; ++text) {
        if (*text < '0' || *text > '9' || value > 0x7fffffff)
            return false;
        value = value * 10 + (*text - '0');
    }
    id = static_cast<std::int32_t>(value);
    return value > 0 && value <= 0x7fffffff;
}

// /proc/<pid>/stat: "pid (comm) state ppid pgrp ..." with the start time as field 22. The command
// name may hold blanks and parentheses, so the fields are counted from its last ')'.
std::optional<ProcessEntry> ReadStat(std::int32_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    char buffer[1024];
    const ssize_t n = read(fd, buffer, sizeof buffer - 1);
    close(fd);
    if (n <= 0)
        return std::nullopt;
    const std::string text(buffer, static_cast<std::size_t>(n));
    const std::size_t nameEnd = text.rfind(')');
    if (nameEnd == std::string::npos)
        return std::nullopt;
    // Fields after the name: 3 state, 4 ppid, 5 pgrp, ... 22 starttime.
    std::vector<std::string> fields;
    std::size_t at = nameEnd + 1;
    // The field after the name, the state, is field 3 and lands in fields[0]. So fields[1] is the
    // ppid, fields[2] the pgrp and fields[19] field 22, the start time. Only these 20 fields are
    // read.
    while (fields.size() < 20 && at < text.size()) {
        while (at < text.size() && text[at] == ' ')
            ++at;
        const std::size_t end = text.find(' ', at);
        fields.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos)
            break;
        // The search resumes at the blank itself, and the inner loop skips it along with any run
        // of blanks that follows.
        at = end;
    }
    if (fields.size() < 20)
        return std::nullopt;
    ProcessEntry entry;
    entry.pid = pid;
    ParseId(fields[1].c_str(), entry.parent); // 0 for the first process
    if (!ParseId(fields[2].c_str(), entry.group) || fields[19].empty())
        return std::nullopt;
    for (char c : fields[19]) {
        if (c < '0' || c > '9')
            return std::nullopt;
        entry.startTime = entry.startTime * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return entry;
}

} // namespace

std::vector<ProcessEntry> ListProcesses() {
    std::vector<ProcessEntry> list;
    DIR* folder = opendir("/proc");
    if (!folder)
        return list;
    while (const dirent* item = readdir(folder)) {
        std::int32_t pid = 0;
        if (!ParseId(item->d_name, pid))
            continue;
        if (std::optional<ProcessEntry> entry = ReadStat(pid))
            list.push_back(*entry);
    }
    closedir(folder);
    return list;
}

std::optional<ProcessEntry> FindProcess(std::int32_t pid) {
    return pid > 0 ? ReadStat(pid) : std::nullopt;
}

bool ProcessHoldsSocket(std::int32_t pid, std::uint64_t inode) {
    const std::string folderPath = "/proc/" + std::to_string(pid) + "/fd";
    DIR* folder = opendir(folderPath.c_str());
    if (!folder)
        return false;
    const std::string wanted = "socket:[" + std::to_string(inode) + "]";
    bool found = false;
    char target[64];
    while (!found) {
        const dirent* item = readdir(folder);
        if (!item)
            break;
        // Skips the "." and ".." entries, which are not descriptors.
        if (item->d_name[0] == '.')
            continue;
        // readlinkat adds no terminating zero, so the comparison uses n. A target longer than the
        // buffer comes back cut to 64 bytes and cannot match, because "socket:[inode]" is at most
        // 29 characters.
        const ssize_t n = readlinkat(dirfd(folder), item->d_name, target, sizeof target);
        found = n == static_cast<ssize_t>(wanted.size()) && wanted.compare(0, wanted.size(), target, n) == 0;
    }
    closedir(folder);
    return found;
}

} // namespace platform
