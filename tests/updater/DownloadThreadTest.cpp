// The download thread against the maker's web services fixture: manifests, installers, retries.
#include "updater/DownloadThread.h"

#include "platform/MessageRecorder.h"
#include "reporter/HttpClient.h"
#include "tests/updater/UpdaterTestSupport.h"
#include "updater/InstallerFiles.h"
#include "updater/PartFile.h"
#include "updater/UpdivoMessages.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <unistd.h>

namespace updivo {
namespace {

using namespace corvanta::test;

// The one window the recorder takes posts for; Settings hands it to the thread, so each answer the
// tests look for is a post to it.
constexpr HWND kWindow = 0x7A5E1;

// Each test serves a 1 << 20 byte installer from the started fixture. The thread is to put product
// P's version 2.0 at m_path.
class DownloadThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_web.Started());
        // HTTPS downloads pass only when the client trusts the fixture's CA; TearDown empties it
        // again so that later tests start without it.
        CHttpClient::SetTrustedCertificates(m_web.CaFile());
        m_installer = DataRoot() + "/served-installer";
        m_bytes = RandomBytes(1 << 20, 7);
        WriteFile(m_installer, m_bytes);
        m_path = InstallerPath("P", "2.0");
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // destination path.
        ASSERT_FALSE(m_path.empty());
    }
    void TearDown() override { CHttpClient::SetTrustedCertificates(""); }

    // With withKey false the signing key stays empty, which the "no key" case uses to have the job
    // refused before any request; a key the hex decoding rejects fails the test.
    CDownloadThread::Settings Settings(bool withKey = true) const {
        CDownloadThread::Settings settings;
        std::string key;
        if (withKey) {
            EXPECT_TRUE(DecodeHex(m_web.SigningKey(), key));
        }
        settings.signingKey = key;
        settings.window = kWindow;
        return settings;
    }
    // The installer's URL under the HTTPS fixture by default; another base (the wrong-host or
    // plain HTTP URL) keeps the same path.
    InstallerJob Job(const std::string& base = {}) const {
        return {(base.empty() ? m_web.HttpsUrl() : base) + "/i/P_2.0.exe", m_path, "P", "2.0"};
    }
    // The installer's replies, and its manifest's (the manifest of the served file by default).
    void Serve(const QJsonArray& installer, const QJsonArray& manifest = {}) {
        // Each array holds the replies to successive requests of that path, so {cut, full} answers
        // a first and a second try; no manifest given means one signed manifest of the served file
        // for P 2.0.
        QJsonArray manifests =
            manifest.isEmpty() ? QJsonArray{ManifestReply("P", "2.0", m_installer)} : manifest;
        m_web.Script(QJsonObject{{"/i/P_2.0.exe", installer}, {"/i/P_2.0.exe.manifest", manifests}});
    }
    // The fixture's request log persists across a test's rounds, so the tests compare counts or
    // take their difference.
    std::size_t Count(const std::string& path) const { return m_web.Requests(path).size(); }
    // Counts fixture events of kind "connection" on one server; the wrong-host case waits on these
    // rather than on requests.
    std::size_t Connections(const std::string& server) const {
        std::size_t n = 0;
        for (const QJsonObject& e : m_web.Events())
            n += e["event"].toString() == "connection" && e["server"].toString().toStdString() == server;
        return n;
    }
    // The recorder's posts of one message, in the order they were made.
    std::vector<platform::PostRecord> Posts(UINT message) const {
        std::vector<platform::PostRecord> posts;
        for (const platform::PostRecord& post : m_recorder.Posts())
            if (post.message == message)
                posts.push_back(post);
        return posts;
    }
    // Waits up to 30 s for a post to kWindow with that message, wParam 0 and lParam the index the
    // job was queued with: Queue(3, ...) is answered with lParam 3.
    bool WaitForPost(UINT message, LPARAM index = 0) const {
        return m_recorder.WaitFor({kWindow, message, 0, index}, 30000);
    }

    MakerWeb m_web;
    platform::CMessageRecorder m_recorder{{kWindow}};
    std::string m_installer;
    std::string m_bytes;
    std::string m_path;
};

TEST_F(DownloadThreadTest, AVerifiedDownloadIsReadyWithProgressOnlyWhenItsLengthIsKnown) {
    for (bool withLength : {true, false}) {
        SCOPED_TRACE(withLength);
        // Removes the last round's installer, so each round must download again.
        unlink(m_path.c_str());
        m_recorder.Clear();
        Serve({FileReply(m_installer, withLength)});
        CDownloadThread thread;
        thread.SetSettings(Settings());
        thread.Start();
        ASSERT_TRUE(thread.Queue(3, Job()));
        ASSERT_TRUE(WaitForPost(WM_INSTALLER_READY, 3));
        EXPECT_EQ(ReadFile(m_path), m_bytes);
        EXPECT_FALSE(FileExists(CPartFile::PartPath(m_path)));
        std::vector<platform::PostRecord> progress = Posts(WM_DOWNLOAD_PROGRESS);
        // Without a length no progress is posted at all.
        if (!withLength) {
            EXPECT_TRUE(progress.empty());
            continue;
        }
        ASSERT_FALSE(progress.empty());
        WPARAM last = 0;
        for (const platform::PostRecord& post : progress) {
            // Each figure lies at least 2 above the one before (the first at least 2, as last
            // starts at 0) and none passes 100.
            EXPECT_GE(post.wParam, last + 2);
            EXPECT_LE(post.wParam, 100u);
            last = post.wParam;
        }
        QJsonObject request = m_web.Requests("/i/P_2.0.exe").back();
        EXPECT_EQ(request["agent"].toString(), "Corvanta Version Checker 1.0");
    }
}

// Each way a download can fail to verify must end with no ready post and nothing left on disk, and
// the thread must try again where a request was made.
TEST_F(DownloadThreadTest, AnythingThatDoesNotVerifyIsNeverOfferedAndTriedAgain) {
    std::string tampered = m_bytes;
    // One flipped bit makes this file differ from the one the manifest describes.
    tampered[1000] ^= 1;
    const std::string tamperedFile = DataRoot() + "/tampered";
    WriteFile(tamperedFile, tampered);
    struct Case {
        const char* name;
        QJsonArray installer;
        QJsonArray manifest;
        std::string base;
        bool key;
        // Shows that the thread tried a second time; null where the job is refused before anything
        // reaches the fixture.
        std::function<bool()> retried; // null: nothing reaches the fixture
    } cases[] = {
        {"tampered file",
         {FileReply(tamperedFile)},
         {ManifestReply("P", "2.0", m_installer)},
         {},
         true,
         [&] { return Count("/i/P_2.0.exe") >= 2; }},
        {"cut body without a length",
         {FileReply(m_installer, false, 500000)},
         {},
         {},
         true,
         [&] { return Count("/i/P_2.0.exe") >= 2; }},
        {"bad signature",
         {FileReply(m_installer)},
         {ManifestReply("P", "2.0", m_installer, {{"key", "other"}})},
         {},
         true,
         [&] { return Count("/i/P_2.0.exe.manifest") >= 2; }},
        {"another version's manifest",
         {FileReply(m_installer)},
         {ManifestReply("P", "1.9", m_installer)},
         {},
         true,
         [&] { return Count("/i/P_2.0.exe.manifest") >= 2; }},
        {"another product's manifest",
         {FileReply(m_installer)},
         {ManifestReply("Q", "2.0", m_installer)},
         {},
         true,
         [&] { return Count("/i/P_2.0.exe.manifest") >= 2; }},
        {"wrong-host certificate",
         {FileReply(m_installer)},
         {},
         m_web.WrongHostUrl(),
         true,
         [&] { return Connections("https-wrong-host") >= 2; }},
        {"http URL", {FileReply(m_installer)}, {}, m_web.HttpUrl(), true, nullptr},
        {"no key", {FileReply(m_installer)}, {}, {}, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unlink(m_path.c_str());
        m_recorder.Clear();
        Serve(c.installer, c.manifest);
        // For the refused cases the fixture's event count must not move from here.
        const std::size_t before = m_web.Events().size();
        {
            // The thread ends with this block, before the checks below look at the posts and files
            // it leaves.
            CDownloadThread thread;
            thread.SetSettings(Settings(c.key));
            thread.Start();
            ASSERT_TRUE(thread.Queue(0, Job(c.base)));
            if (c.retried) {
                ASSERT_TRUE(WaitFor(c.retried, 30000));
            } else {
                // Nothing to wait for: the job is refused before any request. Three idle rounds.
                QElapsedTimer waited;
                waited.start();
                // Only a delay of three idle rounds, at most 10 s; its result is not checked.
                WaitFor([&] { return waited.elapsed() >= 3 * CDownloadThread::kIdleTimeoutMs; }, 10000);
                EXPECT_EQ(m_web.Events().size(), before);
            }
        }
        EXPECT_TRUE(Posts(WM_INSTALLER_READY).empty());
        EXPECT_FALSE(FileExists(m_path));
        EXPECT_FALSE(FileExists(CPartFile::PartPath(m_path)));
    }
}

// After a cut or missing reply the thread tries again, and the finished file holds only the served
// bytes.
TEST_F(DownloadThreadTest, CutAndMissingDownloadsAreTriedAgainFromZero) {
    struct Case {
        const char* name;
        QJsonArray installer;
        QJsonArray manifest;
        // How many installer requests the case takes: 2 when the first installer reply fails, 1
        // when only the manifest is asked for again.
        std::size_t installerRequests;
    } cases[] = {
        {"cut body", {FileReply(m_installer, true, 300000), FileReply(m_installer)}, {}, 2},
        {"installer 404", {MakerWeb::Reply("", 404), FileReply(m_installer)}, {}, 2},
        {"manifest 404",
         {FileReply(m_installer)},
         {MakerWeb::Reply("", 404), ManifestReply("P", "2.0", m_installer)},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unlink(m_path.c_str());
        m_recorder.Clear();
        Serve(c.installer, c.manifest);
        const std::size_t before = Count("/i/P_2.0.exe");
        CDownloadThread thread;
        thread.SetSettings(Settings());
        thread.Start();
        ASSERT_TRUE(thread.Queue(0, Job()));
        ASSERT_TRUE(WaitForPost(WM_INSTALLER_READY, 0));
        EXPECT_EQ(ReadFile(m_path), m_bytes); // nothing of the cut attempt stays in front
        EXPECT_EQ(Count("/i/P_2.0.exe") - before, c.installerRequests);
    }
}

// An installer already at m_path is checked instead of fetched: a verified one is reported ready
// and kept; a tampered or cut one is removed and a download offered.
TEST_F(DownloadThreadTest, AnInstallerThatIsThereIsVerifiedInsteadOfDownloaded) {
    std::string tampered = m_bytes;
    tampered[5] ^= 1;
    struct Case {
        const char* name;
        std::string present;
        UINT answer;
        bool stays;
    } cases[] = {{"verified", m_bytes, WM_INSTALLER_READY, true},
                 {"tampered", tampered, WM_OFFER_DOWNLOAD, false},
                 {"cut", m_bytes.substr(0, 1000), WM_OFFER_DOWNLOAD, false}};
    Serve({FileReply(m_installer)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_recorder.Clear();
        WriteFile(m_path, c.present);
        CDownloadThread thread;
        thread.SetSettings(Settings());
        thread.Start();
        // Queued with the third argument true; no case may request the installer, as the check
        // after the loop requires.
        ASSERT_TRUE(thread.Queue(4, Job(), true));
        ASSERT_TRUE(WaitForPost(c.answer, 4));
        EXPECT_EQ(FileExists(m_path), c.stays);
    }
    EXPECT_EQ(Count("/i/P_2.0.exe"), 0u);
}

TEST_F(DownloadThreadTest, InstallStartsOnlyTheVerifiedInstallerWithoutArguments) {
    const std::string stub = HelperPath("installer-stub");
    // The served file is now the stub, so the default manifest describes it and the downloaded
    // file is runnable.
    m_installer = stub;
    Serve({FileReply(stub)});
    CDownloadThread thread;
    thread.SetSettings(Settings());
    thread.Start();
    // Nothing is ready yet; the single start checked below shows that this call ran nothing.
    ASSERT_TRUE(thread.Install(0)); // nothing is ready yet: nothing runs
    ASSERT_TRUE(thread.Queue(0, Job()));
    ASSERT_TRUE(WaitForPost(WM_INSTALLER_READY, 0));
    ASSERT_TRUE(thread.Install(0));
    ASSERT_TRUE(WaitFor([] { return !InstallerStarts().empty(); }, 20000));
    EXPECT_EQ(InstallerStarts(), std::vector<std::string>{"0"});

    // Changed after it was ready: deleted at the next install, never started.
    std::string bytes = ReadFile(m_path);
    // A changed byte a third of the way in makes the file fail verification.
    bytes[bytes.size() / 3] ^= 1;
    unlink(m_path.c_str()); // a new file: the one that ran may still be busy
    WriteFile(m_path, bytes);
    ASSERT_TRUE(thread.Install(0));
    // The thread deletes the changed file rather than starting it, so the start count stays at
    // one.
    ASSERT_TRUE(WaitFor([&] { return !FileExists(m_path); }, 20000));
    EXPECT_EQ(InstallerStarts().size(), 1u);
}

} // namespace
} // namespace updivo
