#include "webserver/PHPThread.h"

#include "common/Helpers.h"
#include "platform/Process.h"
#include "webserver/EnvironmentList.h"
#include "webserver/HttpText.h"
#include "webserver/PHPBridge.h"
#include "webserver/RefusedRuns.h"
#include "webserver/RequestSocket.h"

#include <QCoreApplication>
#include <QObject>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>
#include <vector>

namespace {

std::string LowerText(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The page's output without the CGI head php-cgi writes first (up to the first empty line).
std::string DropCgiHead(const std::string& raw) {
    const std::size_t crlf = raw.find("\r\n\r\n");
    const std::size_t lf = raw.find("\n\n");
    if (crlf == std::string::npos && lf == std::string::npos)
        return raw;
    if (lf == std::string::npos || (crlf != std::string::npos && crlf < lf))
        return raw.substr(crlf + 4);
    return raw.substr(lf + 2);
}

// A write into a pipe whose reader has gone fails with EPIPE instead of ending the program: the
// signal stays blocked on script threads and a pending one is taken back.
void TakePendingSigpipe() {
    sigset_t pipeSet;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    timespec zero{0, 0};
    while (sigtimedwait(&pipeSet, nullptr, &zero) > 0) {
    }
}

} // namespace

CPHPThread::CPHPThread(std::shared_ptr<CPHPRun> run) : CThread(nullptr, 0), m_run(std::move(run)) {}

CPHPThread::~CPHPThread() {
    StopAndWaitForEnd();
}

DWORD CPHPThread::ThreadHandler() {
    sigset_t pipeSet;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSet, nullptr);
    if (!Execute() && !m_run->killed)
        m_run->failed = true;
    PostRunEnd(*m_run);
    return 0;
}

void PostRunEnd(const CPHPRun& run) {
    QObject* relay = run.relay ? run.relay.get() : QCoreApplication::instance();
    if (!relay)
        return;
    const std::uint64_t serial = run.serial;
    const std::uint64_t socketId = run.socketId;
    QMetaObject::invokeMethod(
        relay, [serial, socketId] { CRequestSocket::OnScriptEnded(serial, socketId); }, Qt::QueuedConnection);
}

BOOL CPHPThread::Execute() {
    CPHPRun& run = *m_run;
    if (run.program.empty())
        return TRUE;
    run.clientAddress = TrimBlanks(run.clientAddress);

    // The camera's pairs, in this order, after the page's own query.
    std::string& query = run.query;
    if (!query.empty())
        query += "&";
    query += "SkeyraIP=" + run.clientAddress;
    if (run.nonceWanted)
        query += "&lumivue_md5var=" + std::to_string(static_cast<std::int32_t>(run.nonce & 0xFFFFFFFFu)) +
                 "&md5timeout=600";
    query += "&PHPPort=" + run.phpPort;
    const auto agent = run.headers.find("user-agent");
    if (agent != run.headers.end())
        query += "&user-agent=" + PercentEncodeValue(agent->second);
    const bool msie = agent != run.headers.end() && agent->second.find("MSIE") != std::string::npos;
    query += std::string("&SkeyraClient=") + (msie ? "MSIE" : "NETSCAPE");

    // Nothing of the camera's own environment and nothing of the request but these reaches the page.
    CEnvironmentList environment;
    environment.Add("GATEWAY_INTERFACE", "CGI/1.1");
    environment.Add("REDIRECT_STATUS", "200");
    environment.Add("REQUEST_METHOD", run.method);
    environment.Add("QUERY_STRING", query);
    environment.Add("PATH_INFO", run.pathInfo);
    environment.Add("SCRIPT_FILENAME", run.fullPath);
    environment.Add("PATH_TRANSLATED", run.fullPath);
    environment.Add("CONTENT_TYPE",
                    LowerText(run.method) == "post" ? "application/x-www-form-urlencoded" : "text/html");
    environment.Add("CONTENT_LENGTH", std::to_string(run.body.size()));
    return RunPage(run, environment);
}

BOOL CPHPThread::RunPage(CPHPRun& run, const CEnvironmentList& environment) {
    run.output.clear();
    platform::ProcessStartOptions options;
    options.replaceEnvironment = true;
    options.environment = environment.Entries();
    options.pipeInput = true;
    options.pipeOutput = true;
    options.discardErrors = true;
    options.newProcessGroup = true;
    const std::size_t slash = run.fullPath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : run.fullPath.substr(0, slash + 1);
    platform::CProcess child;
    {
        // The one place a page's process starts: its pid and the request it runs for are both at
        // hand here, and a refused run is registered before any of its connections is judged.
        auto started = TheRefusedRuns().HoldStarts();
        if (!child.Start({run.program, "-d", "max_input_vars=10000"}, folder, options))
            return FALSE;
        ThePHPBridge().PageProcessStarted(child.Pid(), run);
    }

    const std::int64_t deadline = NowMs() + run.timeoutMs;
    std::string raw;
    std::size_t written = 0;
    bool overflow = false;
    bool timedOut = false;
    if (run.body.empty())
        child.CloseInput();
    std::vector<char> block(65536);
    while (child.OutputPipe() >= 0) {
        const std::int64_t left = deadline - NowMs();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd fds[3];
        int n = 0;
        fds[n++] = {ThePHPBridge().ShutdownEvent(), POLLIN, 0};
        fds[n++] = {child.OutputPipe(), POLLIN, 0};
        if (child.InputPipe() >= 0)
            fds[n++] = {child.InputPipe(), POLLOUT, 0};
        const int ready = poll(fds, static_cast<nfds_t>(n), static_cast<int>(left < 1000 ? left : 1000));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        if (fds[0].revents & POLLIN) {
            run.killed = true;
            break;
        }
        if (n > 2 && fds[2].revents) {
            const ssize_t w = write(child.InputPipe(), run.body.data() + written, run.body.size() - written);
            if (w > 0)
                written += static_cast<std::size_t>(w);
            if ((w < 0 && errno != EAGAIN && errno != EINTR) || written == run.body.size()) {
                // The page read all of its body, or will read no more of it.
                if (w < 0 && errno == EPIPE)
                    TakePendingSigpipe();
                child.CloseInput();
            }
        }
        if (fds[1].revents) {
            const ssize_t r = read(child.OutputPipe(), block.data(), block.size());
            if (r > 0) {
                raw.append(block.data(), static_cast<std::size_t>(r));
                if (raw.size() > kMaxOutput + 65536) { // the output cannot fit behind any head
                    overflow = true;
                    break;
                }
            } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
                child.CloseOutput();
            }
        }
    }
    child.CloseInput();
    child.CloseOutput();

    bool ended = false;
    if (run.killed) {
        child.SignalGroup(SIGTERM);
        ended = child.Wait(1000) == WAIT_OBJECT_0;
    } else if (!timedOut && !overflow) {
        const std::int64_t left = deadline - NowMs();
        ended = left > 0 && child.Wait(static_cast<DWORD>(left)) == WAIT_OBJECT_0;
        timedOut = !ended;
    }
    // Whatever the page left behind in its group goes with it.
    child.SignalGroup(SIGKILL);
    if (!ended)
        child.Terminate(STILL_ACTIVE);
    if (run.killed || timedOut || overflow || !ended || child.EndedBySignal())
        return FALSE;
    run.output = DropCgiHead(raw);
    if (run.output.size() > kMaxOutput) {
        run.output.clear();
        return FALSE;
    }
    return TRUE;
}
