// A report with a 10 MB archive sent to the maker's web services fixture (tests/fixtures/maker-web)
// on loopback: by CUploadThread, from its start (the user's Yes) to the end of the request (its
// WM_CLOSE), against a plain libcurl multipart POST of the same items and archive in the same run.
// The thread sends 1024 bytes per 10 ms step on purpose (so the progress stays live and an abort is
// honoured between steps), which makes 10 MB take about 100 s; the ratio shows that price.
// CORVANTA_BENCH_UPLOAD_MB sets another size for a shorter run.

#include "bench/support/BenchRatio.h"
#include "platform/MessageWindow.h"
#include "reporter/ReportMessages.h"
#include "reporter/ReportZip.h"
#include "reporter/UploadThread.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "bench_reporter";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

std::size_t Megabytes() {
    const char* text = std::getenv("CORVANTA_BENCH_UPLOAD_MB");
    long mb = text ? std::atol(text) : 10;
    return static_cast<std::size_t>(mb > 0 ? mb : 10);
}

// The fixture, started once; its port.
class Fixture {
public:
    Fixture() {
        m_dir = std::string(std::getenv("CORVANTA_HOME")) + "/maker-web";
        std::string script = "{\"/Vrel/Feedback/new_event_report.php\": [{\"body\": \"REPORT_SUCCEEDED\"}]}";
        std::system(("mkdir -p '" + m_dir + "'").c_str());
        std::ofstream(m_dir + "/script.json") << script;
        int out[2], in[2];
        if (pipe(out) != 0 || pipe(in) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
        std::string fixture = CORVANTA_MAKER_WEB;
        char* args[] = {python.data(), fixture.data(), m_dir.data(), nullptr};
        posix_spawnp(&m_pid, args[0], &actions, nullptr, args, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        close(in[0]);
        m_stdin = in[1];
        FILE* lines = fdopen(out[0], "r");
        char line[512];
        while (lines && std::fgets(line, sizeof line, lines)) {
            std::string text = line;
            if (text.rfind("http ", 0) == 0)
                m_port = std::atoi(text.c_str() + 5);
            if (text.rfind("ready", 0) == 0)
                break;
        }
    }
    ~Fixture() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_stdin >= 0)
            close(m_stdin);
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port); }

private:
    std::string m_dir;
    pid_t m_pid = -1;
    int m_stdin = -1;
    int m_port = 0;
};

Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

// The report's one file: incompressible, so the archive keeps the size.
const std::string& ReportFilePath() {
    static const std::string path = [] {
        std::string p = std::string(std::getenv("CORVANTA_HOME")) + "/crash.dmp";
        std::mt19937 random(5);
        std::string bytes(Megabytes() * 1024 * 1024, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random());
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }();
    return path;
}

CSystemInfo Items() {
    CSystemInfo items;
    items.Set("Application", "Lumivue camera");
    items.Set("Application Version", "1.0.0.1");
    items.Set("Operating System", "Debian GNU/Linux 12 (bookworm) 6.1.0");
    items.Set("E-mail", "ann@example.test");
    return items;
}

void BM_UploadThread(benchmark::State& state) {
    App();
    MakerSite site;
    site.url = TheFixture().Url();
    QObject owner;
    platform::CMessageWindow window;
    UINT outcome = 0;
    window.Attach(&owner, [&](UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message == WM_CLOSE || message == WM_REPORT_FAILED)
            outcome = message;
        return 0;
    });
    for (auto _ : state) {
        outcome = 0;
        CUploadThread thread;
        thread.SetJob({{{ReportFilePath(), "Dump", true}}, Items(), true, window.Id(), site});
        QElapsedTimer timer;
        timer.start();
        thread.Start(); // the user's Yes
        while (outcome == 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        if (outcome != WM_CLOSE)
            state.SkipWithError("the report was not accepted");
    }
}

std::size_t Discard(char*, std::size_t size, std::size_t count, void* reply) {
    static_cast<std::string*>(reply)->append(size * count, ' ');
    return size * count;
}

// What a program would do with libcurl alone: one multipart POST of the items and the archive.
void BM_PlainCurlMultipart(benchmark::State& state) {
    const std::string archive = BuildReportZip("report", {ReportFilePath()});
    const std::string url = TheFixture().Url() + "/Vrel/Feedback/new_event_report.php";
    CSystemInfo items = Items();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        CURL* curl = curl_easy_init();
        curl_mime* form = curl_mime_init(curl);
        for (int i = 0; i < items.GetCount(); ++i) {
            curl_mimepart* part = curl_mime_addpart(form);
            curl_mime_name(part, items.GetName(i).c_str());
            curl_mime_data(part, items.GetValueAt(i).c_str(), CURL_ZERO_TERMINATED);
        }
        curl_mimepart* file = curl_mime_addpart(form);
        curl_mime_name(file, "report.zip");
        curl_mime_filedata(file, archive.c_str());
        std::string reply;
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_MIMEPOST, form);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Discard);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
        CURLcode rc = curl_easy_perform(curl);
        curl_mime_free(form);
        curl_easy_cleanup(curl);
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        if (rc != CURLE_OK)
            state.SkipWithError(curl_easy_strerror(rc));
    }
    unlink(archive.c_str());
}

} // namespace

BENCHMARK(BM_PlainCurlMultipart)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UploadThread)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
CORVANTA_BENCH_RATIO(BM_UploadThread, BM_PlainCurlMultipart);
