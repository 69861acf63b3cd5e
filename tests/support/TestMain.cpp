// Test entry point: every test process runs in a fresh, private data root, so tests can run in
// parallel and never see each other's registry, named objects or files. GUI tests get a
// QApplication, the others a QCoreApplication, so event loops and timers work everywhere.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace corvanta::test {
void SetDataRoot(const std::string& root);
}

namespace {

// The registry's folders may not be listed by their owner (docs/registry.md): opened up again, each
// before the walk goes into it, so that the root can be removed by a user who is not root.
void OpenRegistryFolders(const std::string& root) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec))
        if (it->path().filename() == ".registry")
            chmod(it->path().c_str(), 0700);
}

// A death test's child that started this program again: it runs in its parent's root, which the
// parent removes (the child ends without coming back here).
bool IsDeathTestChild(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind("--gtest_internal_run_death_test", 0) == 0)
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv) {
    const char* inherited = std::getenv("CORVANTA_HOME");
    const bool child = IsDeathTestChild(argc, argv) && inherited && *inherited;
    ::testing::InitGoogleTest(&argc, argv);

    std::string root;
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/corvanta-test-XXXXXX";
    if (child)
        root = inherited;
    else if (char* made = mkdtemp(tmpl.data()))
        root = made;
    else
        return 2;
    setenv("CORVANTA_HOME", root.c_str(), 1);
    corvanta::test::SetDataRoot(root);

    std::unique_ptr<QCoreApplication> app;
#ifdef CORVANTA_TEST_GUI
    app = std::make_unique<QApplication>(argc, argv);
#else
    app = std::make_unique<QCoreApplication>(argc, argv);
#endif

    int rc = RUN_ALL_TESTS();
    app.reset();
    if (child)
        return rc; // the root is the parent's to remove
    if (!std::getenv("CORVANTA_KEEP_TEST_ROOT")) {
        OpenRegistryFolders(root);
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    } else {
        std::fprintf(stderr, "data root kept: %s\n", root.c_str());
    }
    return rc;
}
