/*
 * Tests the data root that the platform layer keeps under $CORVANTA_HOME. Another local user must
 * never open the registry's files, and a root or run folder owned by someone else, or writable by
 * others, must be refused with its path in the error text. A file where a folder belongs must be
 * an error, every file and folder made must be owner-only under any umask, and a root removed
 * while the process runs must not be made again. RootScope points the layer at a separate root for
 * each case, and TheOtherUser provides the second account; whatever needs that account is skipped
 * when none can be had.
 */
#include "platform/DataRoot.h"
#include "platform/AppendFile.h"
#include "platform/InstanceLock.h"
#include "platform/MessagePipe.h"
#include "platform/MessageWindow.h"
#include "platform/NamedMutex.h"
#include "platform/Registry.h"
#include "platform/ServiceTable.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <new>
#include <optional>
#include <pwd.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using corvanta::test::RunProgram;

namespace {

// A second local user for the tests that play one (made once with useradd; left for later runs).
// Needs root; nullopt otherwise.
struct OtherUser {
    uid_t uid;
    gid_t gid;
};

// Returns nullopt when not root. Otherwise it looks the account up, runs useradd if the account is
// absent, and looks again, so nullopt also covers a useradd that failed.
std::optional<OtherUser> TheOtherUser() {
    if (geteuid() != 0)
        return std::nullopt;
    const char* name = "corvanta-other";
    if (getpwnam(name) == nullptr)
        // A test running in parallel may make it at the same time: look again either way.
        RunProgram({std::filesystem::exists("/usr/sbin/useradd") ? "/usr/sbin/useradd" : "useradd",
                    "--system", "--no-create-home", "--shell", "/usr/sbin/nologin", name});
    passwd* pw = getpwnam(name);
    if (!pw)
        return std::nullopt;
    return OtherUser{pw->pw_uid, pw->pw_gid};
}

// The data root of this test run and every folder below it (made here) opened to other users.
std::string OpenFolder(const std::string& relative) {
    std::string path = corvanta::test::DataRoot() + "/" + relative;
    std::filesystem::create_directories(path);
    // Only the data root and the folder itself are set to 0755, which for a one-level name such as
    // shared opens the whole path below the root.
    chmod(corvanta::test::DataRoot().c_str(), 0755);
    chmod(path.c_str(), 0755);
    return path;
}

// Sets $CORVANTA_HOME for the life of the object.
class RootScope {
public:
    // The previous value is kept only when the variable was set.
    explicit RootScope(const std::string& root) {
        if (const char* saved = std::getenv("CORVANTA_HOME"))
            m_saved = saved;
        setenv("CORVANTA_HOME", root.c_str(), 1);
    }
    ~RootScope() { setenv("CORVANTA_HOME", m_saved.c_str(), 1); }
    RootScope(const RootScope&) = delete;
    RootScope& operator=(const RootScope&) = delete;

private:
    std::string m_saved;
};

} // namespace

// Sixty times, a fresh root is made and a secret written to its registry while a forked child,
// running as the other user, keeps trying to open that round's database files. A final readable
// file proves the child could open files at all.
TEST(DataRoot, AnotherUserNeverGetsADescriptorOfTheRegistry) {
    auto other = TheOtherUser();
    if (!other)
        GTEST_SKIP() << "needs root and useradd to act as a second user";
    constexpr int kRounds = 60;
    const std::string base = OpenFolder("shared");
    // Everything the spy (a child running as the other user) tries, made before the fork: after it the
    // child may only make system calls. The last one is a file it may read, to prove it can look.
    std::vector<std::string> paths;
    // Three paths per round, the database and its -wal and -shm files, then the readable file
    // last: 60 × 3 + 1 = 181 entries.
    for (int i = 0; i < kRounds; ++i)
        for (const char* suffix : {"", "-wal", "-shm"})
            paths.push_back(base + "/" + std::to_string(i) + "/.registry/registry.db" + suffix);
    const std::string readable = base + "/readable";
    paths.push_back(readable);
    // Placed in an anonymous shared mapping so the parent and the forked child see the same
    // counters. Round -1 keeps the spy idle, and kRounds sends it to the readable file.
    struct Shared {
        std::atomic<int> round{-1};
        std::atomic<int> stop{0};
        std::atomic<int> opened{0};
        std::atomic<int> control{0};
    };
    void* page = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    auto* shared = new (page) Shared;

    pid_t spy = fork();
    if (spy == 0) {
        // Supplementary groups and the gid are dropped before the uid, because after setuid the
        // process may no longer change them. Exit code 2 fails the exit-status check after
        // waitpid.
        if (setgroups(0, nullptr) != 0 || setgid(other->gid) != 0 || setuid(other->uid) != 0)
            _exit(2);
        // The spy polls without sleeping, retrying the current round's files for the whole time
        // the parent creates them, so a file open to others at any moment has a chance of being
        // seen.
        while (!shared->stop.load()) {
            int round = shared->round.load();
            if (round < 0)
                continue;
            if (round == kRounds) {
                int fd = open(paths.back().c_str(), O_RDONLY);
                if (fd >= 0) {
                    shared->control.fetch_add(1);
                    close(fd);
                }
                continue;
            }
            for (int k = 0; k < 3; ++k) {
                // Round 2, for example, tries paths 6, 7 and 8: registry.db, -wal and -shm of
                // folder 2.
                int fd = open(paths[static_cast<std::size_t>(round * 3 + k)].c_str(), O_RDONLY);
                if (fd >= 0) {
                    shared->opened.fetch_add(1);
                    close(fd);
                }
            }
        }
        _exit(0);
    }
    ASSERT_GT(spy, 0);

    for (int i = 0; i < kRounds; ++i) {
        std::string root = base + "/" + std::to_string(i);
        ASSERT_EQ(mkdir(root.c_str(), 0755), 0); // opened to them, as a careless installation might
        // The round is published before the key is created, so the spy is already polling when the
        // files appear.
        shared->round = i;
        RootScope scope(root);
        platform::CRegKey key;
        ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Software\\Corvanta"), ERROR_SUCCESS);
        std::string secret = "password " + std::to_string(i);
        ASSERT_EQ(key.SetValue("Secret", REG_SZ, secret.c_str(), secret.size() + 1), ERROR_SUCCESS);
    }
    {
        platform::CAppendFile file;
        ASSERT_TRUE(file.Open(readable));
        // The file is opened to 0644 after it is made, so the spy's control open can succeed.
        chmod(readable.c_str(), 0644);
    }
    shared->round = kRounds;
    // Waits up to about 10 s for the spy to open the readable file before stopping it.
    for (int waited = 0; shared->control.load() == 0 && waited < 10000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    shared->stop = 1;
    int status = 0;
    waitpid(spy, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the spy could not become the other user";
    EXPECT_GT(shared->control.load(), 0) << "the spy never reached a readable file: the test proves nothing";
    EXPECT_EQ(shared->opened.load(), 0) << "the other user opened a registry file";
    munmap(page, sizeof(Shared));
}

TEST(DataRoot, FoldersOfAnotherUserOrThatOthersCanWriteAreRefusedByName) {
    auto other = TheOtherUser();
    struct Case {
        const char* what;
        const char* folder; // below the root; "" is the root
        bool otherOwner;
        mode_t mode;
    };
    const Case cases[] = {
        {"a data root of another user", "", true, 0700},
        {"a run folder of another user", "run", true, 0755},
        {"an objects folder of another user", "run/objects", true, 0700},
        {"a data root its group can write", "", false, 0770},
        {"a run folder everyone can write", "run", false, 0777},
        {"an objects folder others can write", "run/objects", false, 0703},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.otherOwner && !other) {
            std::printf("skipped (needs root and useradd): %s\n", c.what);
            continue;
        }
        std::string root = corvanta::test::DataRoot() + "/refused-" + std::to_string(n++);
        std::string folder = *c.folder ? root + "/" + c.folder : root;
        std::filesystem::create_directories(folder);
        // Sets every folder from the one under test up to the root to 0700, cutting the last path
        // part each time: root/run/objects, then root/run, then root. It stops once the path is
        // shorter than the root.
        for (std::string at = folder; at.size() >= root.size(); at = at.substr(0, at.find_last_of('/')))
            chmod(at.c_str(), 0700);
        if (c.otherOwner) {
            ASSERT_EQ(chown(folder.c_str(), other->uid, other->gid), 0);
        }
        ASSERT_EQ(chmod(folder.c_str(), c.mode), 0);

        RootScope scope(root);
        platform::CNamedMutex mutex;
        // Creating a mutex must fail with access denied, and the layer's problem text must name
        // the refused folder followed by a space.
        EXPECT_EQ(mutex.Create("Global\\FreeTiltraxServiceShare"), ERROR_ACCESS_DENIED);
        EXPECT_NE(platform::DataRootProblem().find("folder " + folder + " "), std::string::npos)
            << platform::DataRootProblem();
        // Only the cases on the root itself also check the registry and its error text.
        if (!*c.folder) {
            platform::CRegKey key;
            EXPECT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Software\\Corvanta"), ERROR_ACCESS_DENIED);
            EXPECT_NE(platform::RegistryLastError().find(folder), std::string::npos);
        }
    }
}

TEST(DataRoot, AFileWhereAFolderBelongsIsAnErrorNotASuccess) {
    std::string root = corvanta::test::DataRoot() + "/blocked";
    std::filesystem::create_directories(root + "/run");
    chmod(root.c_str(), 0700);
    chmod((root + "/run").c_str(), 0700);
    // Plain files stand where the objects, pipes and services folders belong.
    for (const char* file : {"objects", "pipes", "services"})
        platform::CAppendFile().Open(root + "/run/" + file);
    RootScope scope(root);
    errno = 0; // what a check that reads a stale errno would report
    platform::CNamedMutex mutex;
    // Each of the three must report path-not-found, and the mutex must also stay unopened.
    EXPECT_EQ(mutex.Create("blocked"), ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(mutex.IsOpen());
    errno = 0;
    platform::CMessagePipe pipe;
    EXPECT_EQ(pipe.Create("blocked"), ERROR_PATH_NOT_FOUND);
    errno = 0;
    platform::CServiceRegistration service;
    EXPECT_EQ(service.Register("blocked", SERVICE_RUNNING), ERROR_PATH_NOT_FOUND);
}

TEST(DataRoot, EveryFileTheLayerMakesIsOwnerOnlyWhateverTheUmask) {
    std::string root = corvanta::test::DataRoot() + "/modes";
    ASSERT_EQ(mkdir(root.c_str(), 0700), 0);
    RootScope scope(root);
    // With umask 0 nothing is masked away, so any mode found below is the one the layer chose. The
    // old mask is restored at the end.
    mode_t saved = umask(0);
    {
        platform::CRegKey key;
        ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\Corvanta"), ERROR_SUCCESS);
        ASSERT_EQ(key.SetValue("Port", REG_SZ, "8080", 5), ERROR_SUCCESS);
        platform::CNamedMutex mutex;
        ASSERT_EQ(mutex.Create("PORT_MUTEX"), ERROR_SUCCESS);
        platform::CMessageWindow window;
        ASSERT_TRUE(window.Attach(nullptr, [](UINT, WPARAM, LPARAM) -> LRESULT { return 0; }));
        ASSERT_NE(platform::RegisterWindowMessage("Job Manager Timer"), 0u);
        platform::CMessagePipe pipe;
        ASSERT_EQ(pipe.Create("TiltraxNotify"), ERROR_SUCCESS);
        platform::CServiceRegistration service;
        ASSERT_EQ(service.Register("Corvanta Tiltrax Service", SERVICE_RUNNING), ERROR_SUCCESS);
        platform::CInstanceLock lock;
        ASSERT_TRUE(lock.Acquire("lumivue"));
        platform::CAppendFile log;
        ASSERT_TRUE(log.Open(platform::DataRoot() + "/camera.log"));

        // The registry's folder may be searched but not listed, by its owner too.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(
                 platform::DataRoot(), std::filesystem::directory_options::skip_permission_denied)) {
            struct stat st {};
            ASSERT_EQ(lstat(entry.path().c_str(), &st), 0);
            // Expected modes are 0300 for the .registry folder (write and search, no read), 0700
            // for other folders and 0600 for files.
            const unsigned folder = entry.path().filename() == ".registry" ? 0300 : 0700;
            unsigned expected = S_ISDIR(st.st_mode) ? folder : 0600;
            EXPECT_EQ(st.st_mode & 0777, expected) << entry.path();
        }
    }
    umask(saved);
}

// What still runs after its root was removed (a camera shutting down after its test) makes nothing
// there: the root stays gone, whatever asks for a folder in it.
TEST(DataRoot, ARootRemovedUnderTheProcessIsNeverMadeAgain) {
    const std::string root = corvanta::test::DataRoot() + "/removed";
    RootScope scope(root);
    // The root is made first, through the runtime folder and a Log folder, and only then removed
    // from under the process.
    ASSERT_FALSE(platform::RuntimeDir().empty());
    ASSERT_TRUE(platform::MakeDirs(platform::DataRoot() + "/Log"));
    std::filesystem::remove_all(root);

    // Asking for a private folder now gives an empty path instead of making the root again.
    EXPECT_EQ(platform::PrivateDir("run/objects"), "");
    EXPECT_EQ(platform::PrivateDir("tmp"), "");
    errno = 0;
    EXPECT_FALSE(platform::MakeDirs(platform::DataRoot() + "/Log"));
    // MakeDirs fails with ENOENT rather than making the missing root again.
    EXPECT_EQ(errno, ENOENT);
    platform::CNamedMutex mutex;
    EXPECT_NE(mutex.Create("gone"), ERROR_SUCCESS);
    platform::CInstanceLock lock;
    EXPECT_FALSE(lock.Acquire("lumivue"));
    EXPECT_FALSE(std::filesystem::exists(root));
}
