#include "webserver/PHPBridge.h"

#include "webserver/PHPThread.h"

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The process group of a process, from /proc/<pid>/stat (after the command's closing parenthesis:
// state, parent, group); -1 when it is gone.
pid_t GroupOf(const std::string& pid) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(close + 1));
    std::string state;
    long parent = 0, group = -1;
    fields >> state >> parent >> group;
    return fields ? static_cast<pid_t>(group) : -1;
}

bool HoldsSocket(const std::string& pid, const std::string& link) {
    const std::string folder = "/proc/" + pid + "/fd";
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return false;
    bool found = false;
    char target[64];
    while (dirent* entry = readdir(dir)) {
        const std::string path = folder + "/" + entry->d_name;
        const ssize_t n = readlink(path.c_str(), target, sizeof target);
        if (n > 0 && static_cast<std::size_t>(n) == link.size() &&
            link.compare(0, link.size(), target, n) == 0) {
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

} // namespace

CPHPBridge& ThePHPBridge() {
    static CPHPBridge* bridge = new CPHPBridge;
    return *bridge;
}

CPHPBridge::CPHPBridge() : m_shutdownEvent(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

std::string CPHPBridge::FindProgram() const {
    const char* chosen = std::getenv("CORVANTA_PHP_CGI");
    const std::string program = chosen && *chosen ? chosen : "/usr/bin/php-cgi";
    struct stat info {};
    if (stat(program.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || access(program.c_str(), X_OK) != 0)
        return {};
    return program;
}

std::int64_t CPHPBridge::RunTimeoutMs() const {
    const char* text = std::getenv("CORVANTA_PHP_TIMEOUT_MS");
    if (text && *text) {
        char* end = nullptr;
        const long long value = std::strtoll(text, &end, 10);
        if (end && *end == '\0' && value > 0)
            return value;
    }
    return 60000;
}

BOOL CPHPBridge::Begin(std::shared_ptr<CPHPRun> run) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_shutDown || m_shutdownEvent < 0)
        return FALSE;
    Entry entry;
    entry.run = run;
    entry.thread = std::make_unique<CPHPThread>(run);
    try {
        entry.thread->Start(); // its handler runs once this returns
    } catch (const CThreadException&) {
        return FALSE;
    }
    m_runs.push_back(std::move(entry));
    return TRUE;
}

std::shared_ptr<CPHPRun> CPHPBridge::Finish(std::uint64_t serial) {
    std::unique_ptr<CPHPThread> thread;
    std::shared_ptr<CPHPRun> run;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (auto it = m_runs.begin(); it != m_runs.end(); ++it) {
            if (it->run->serial == serial) {
                thread = std::move(it->thread);
                run = it->run;
                m_runs.erase(it);
                break;
            }
        }
    }
    thread.reset(); // its handler has posted this end and only returns
    return run;
}

void CPHPBridge::Shutdown(const std::function<void(std::uint64_t)>& onKilled) {
    std::list<Entry> runs;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_shutDown = true;
        if (m_shutdownEvent >= 0) {
            const std::uint64_t one = 1;
            [[maybe_unused]] ssize_t n = write(m_shutdownEvent, &one, sizeof one);
        }
        runs.swap(m_runs);
    }
    for (Entry& entry : runs)
        entry.thread.reset(); // each run ends its page within 1 s of the wake-up
    if (onKilled)
        for (Entry& entry : runs)
            onKilled(entry.run->socketId);
}

bool CPHPBridge::IsShutDown() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_shutDown;
}

int CPHPBridge::RunCount() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return static_cast<int>(m_runs.size());
}

void CPHPBridge::PageProcessStarted(pid_t pid, const CPHPRun& run) {
    m_processes.push_back({pid, run.ownerPeer});
}

void CPHPBridge::PageProcessEnded(pid_t pid) {
    m_processes.remove_if([pid](const Process& p) { return p.group == pid; });
}

BOOL CPHPBridge::IsConsoleChannel(const platform::TcpPeerOwner& peer) {
    std::lock_guard<std::mutex> lock(m_lock);
    std::list<pid_t> refused;
    for (const Process& p : m_processes)
        if (!p.ownerPeer)
            refused.push_back(p.group);
    if (refused.empty())
        return TRUE;
    const std::string link = "socket:[" + std::to_string(peer.inode) + "]";
    DIR* proc = opendir("/proc");
    if (!proc)
        return FALSE; // nothing can be proven
    BOOL verdict = TRUE;
    while (dirent* entry = readdir(proc)) {
        const std::string name = entry->d_name;
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const pid_t group = GroupOf(name);
        bool ofRefusedRun = false;
        for (pid_t g : refused)
            ofRefusedRun = ofRefusedRun || g == group;
        if (ofRefusedRun && HoldsSocket(name, link)) {
            verdict = FALSE;
            break;
        }
    }
    closedir(proc);
    return verdict;
}
