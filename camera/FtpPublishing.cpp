/*
 * Publishes the camera over FTP with one upload job per host, each configured from its own node
 * under FTPServers. A set-up (RunFtpUpload, then SetUpFtpHost) stops the host's running timer,
 * fills the job from the settings and starts a timer named after the host. Each tick (TickFtpJobs)
 * fetches a fresh image through the window's HTTP image request and starts the upload when the job
 * has work. A set-up for a busy job waits in m_ftpPending until a 100 ms timer finds the job idle,
 * and set-ups that arrive during the address question wait for its answer. OnFtpDone reads each
 * job's result and shows one modeless error report at a time, while the PHP handlers read or store
 * a host's values and then set that host up again.
 */
#include "camera/FtpPublishing.h"

#include "camera/FtpErrDlg.h"
#include "camera/InfoDlg.h"
#include "camera/KeptTimers.h"
#include "camera/MainWindowFeatures.h"
#include "camera/RegisteredMessages.h"
#include "camera/WindowSettings.h"
#include "common/Precondition.h"
#include "common/Secret.h"
#include "common/Settings.h"
#include "common/TextCodes.h"
#include "platform/MessageBox.h"
#include "platform/MessageWindow.h"
#include "recording/FTPThread.h"
#include "remote/FtpCommands.h"
#include "remote/Login.h"

#include <QTimer>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

constexpr int kHosts = CFtpPublishing::kHosts;
// The wParam that CFtpErrDlg posts with its answer; OnFtpDone checks for it before it reads wParam
// as a host index.
constexpr WPARAM kReportAnswer = 1024;

// Index 2 gives "FTPServers\Server_2", the node every value of that host is read from.
std::string HostNode(int index) {
    return "FTPServers\\Server_" + std::to_string(index);
}

// Matches the whole text, ignoring case: "Yes" and "YES" count, but " yes" and "y" do not.
bool IsYes(const std::string& text) {
    std::string lower = text;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower == "yes";
}

// Leading blanks, an optional sign and digits, as atoi reads them; saturating.
long long Number(const std::string& text) {
    // "  -42abc" gives -42; "abc" and "" give 0.
    std::size_t at = text.find_first_not_of(" \t");
    if (at == std::string::npos)
        return 0;
    bool negative = false;
    if (text[at] == '-' || text[at] == '+')
        negative = text[at++] == '-';
    long long value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        value = value > (LLONG_MAX - 9) / 10 ? LLONG_MAX : value * 10 + (text[at] - '0');
    return negative ? -value : value;
}

// Turns "a&b" into "a%26b", so a URL value cannot split the "&"-joined fields of the
// PHPGetFtpServer reply.
std::string EscapeAmpersands(const std::string& text) {
    std::string out;
    for (char c : text)
        out += c == '&' ? std::string("%26") : std::string(1, c);
    return out;
}

// The password's own settings path, which is given to SealSecret and UnsealSecret as their place.
std::string PasswordPlace(int index) {
    return HostNode(index) + "\\Password";
}

// The image a live image request made: the reply's text after its first "=" up to the next "&".
bool ImageName(const std::string& reply, std::string& name) {
    // "name=snap12&x=1" gives "snap12"; a reply with no "&" after the "=" gives everything after
    // it.
    const std::size_t equals = reply.find('=');
    if (equals == std::string::npos)
        return false;
    const std::size_t amp = reply.find('&', equals + 1);
    name = reply.substr(equals + 1, amp == std::string::npos ? std::string::npos : amp - equals - 1);
    return true;
}

} // namespace

CFtpPublishing::CFtpPublishing(const CWindowSettings& settings, CKeptTimers& timers, IRemoteWindow& sessions,
                               platform::CMessageWindow& window, std::function<QWidget*()> dialogParent,
                               std::function<std::string()> publishedAddress)
    : m_settings(settings), m_timers(timers), m_sessions(sessions), m_window(window),
      m_dialogParent(std::move(dialogParent)), m_publishedAddress(std::move(publishedAddress)) {
    // One job per host index from 0 to kHosts - 1; the other methods index m_ftpThreads by host
    // number.
    for (int i = 0; i < kHosts; ++i)
        m_ftpThreads.push_back(std::make_unique<CFTPThread>(i));
    // The timer is also the connection's context, so the slot is disconnected when the timer is
    // destroyed.
    QObject::connect(&m_ftpPendingTimer, &QTimer::timeout, &m_ftpPendingTimer,
                     [this] { RunPendingFtpSetUps(); });
    m_ftpCommands = std::make_unique<CFtpCommands>(*this);
}

CFtpPublishing::~CFtpPublishing() {
    // The precondition fails when the object is destroyed without a prior Stop, which is what ends
    // the jobs.
    CORVANTA_PRECONDITION(m_stopped, "the FTP publishing jobs were stopped before they went");
}

void CFtpPublishing::Stop() {
    m_stopped = true;
    m_ftpPendingTimer.stop();
    for (auto& job : m_ftpThreads)
        job->Stop();
}

BOOL CFtpPublishing::StartFtpUpload(CFTPThread& job) {
    return job.Start(&FtpUploadThreadProc, 0);
}

void CFtpPublishing::TickFtpJobs(UINT_PTR id, IMainWindowFeatures& features, bool videoReady,
                                 const std::function<std::string()>& tempFolder) {
    // A job runs only when its registered timer id equals id; SetUpFtpHost registers that id from
    // the timer's name.
    for (int i = 0; i < static_cast<int>(m_ftpThreads.size()); ++i) {
        CFTPThread& job = *m_ftpThreads[static_cast<std::size_t>(i)];
        // A job whose upload still runs skips the tick; the next one tries again.
        if (job.m_timerId == 0 || job.m_timerId != id || job.IsBusy())
            continue;
        // With video, each tick asks the window's HTTP image request for a fresh image, full size
        // when the host's uploadfull flag is set, and uploads the file the reply names.
        if (videoReady && job.m_uploadImage) {
            std::string reply;
            std::string name;
            // A request that fails leaves the job idle for this tick.
            if (features.HTTPImageRequest("console", "127.0.0.1", reply, job.m_fullSize, 0) != 0 ||
                !ImageName(reply, name))
                continue;
            // A reply name of "snap12" gives tempFolder() + "snap12.jpg"; the folder text is
            // joined exactly as it is returned.
            const std::string image = tempFolder() + name + ".jpg";
            job.SetImageFile(image.c_str(), nullptr, nullptr);
            job.SetUploadImage(1);
        } else {
            // Without video the image goes until the job is configured again; the pages stay.
            job.SetUploadImage(0);
        }
        if (job.HasWork())
            features.StartFtpUpload(job);
    }
}

std::string CFtpPublishing::WebRoot() const {
    return m_settings.WebRoot();
}

BOOL CFtpPublishing::IsPagePatternAllowed(const std::string& pattern) const {
    // An empty pattern passes, and SetUpFtpHost then hands the job an empty pattern.
    if (pattern.empty())
        return TRUE;
    // Wildcards only in the last part, and that part's folder really inside the web root.
    const std::size_t slash = pattern.rfind('/');
    // A pattern with no "/", such as "*.html", has no folder to check and is refused.
    if (slash == std::string::npos)
        return FALSE;
    const std::string folder = pattern.substr(0, slash + 1);
    if (folder.find_first_of("*?") != std::string::npos)
        return FALSE;
    std::error_code error;
    // canonical fails for a folder that does not exist, and it resolves ".." and links, so
    // "/root/../etc/" is judged by where it really leads.
    const std::string realFolder = std::filesystem::canonical(folder, error).string();
    if (error)
        return FALSE;
    std::string realRoot = std::filesystem::canonical(WebRoot(), error).string();
    if (error || realRoot.empty())
        return FALSE;
    if (realFolder == realRoot)
        return TRUE;
    // The added "/" stops a sibling such as /srv/webx from passing as inside /srv/web through a
    // plain prefix match.
    if (realRoot.back() != '/')
        realRoot += '/';
    return realFolder.compare(0, realRoot.size(), realRoot) == 0 ? TRUE : FALSE;
}

std::string CFtpPublishing::FtpHostValue(int index, const char* key) const {
    // Returns an empty string when there are no settings at all, the same as for a missing value.
    return m_settings.Settings() ? m_settings.Settings()->GetString(HostNode(index) + "\\" + key)
                                 : std::string();
}

std::string CFtpPublishing::FtpHostPassword(int index) const {
    const std::string stored = FtpHostValue(index, "Password");
    std::string plain;
    // A sealed value that does not unseal gives an empty password, never the sealed text.
    if (IsSealedSecret(stored))
        return UnsealSecret(stored, plain, PasswordPlace(index)) ? plain : std::string();
    // An older installation's digit scramble is still read; the shift depends only on the key's
    // last digit, the host index.
    if (!stored.empty() && stored.size() % 3 == 0 &&
        stored.find_first_not_of("0123456789") == std::string::npos) {
        std::string digits = stored;
        ScrambleDigits("host" + std::to_string(index), plain, digits, 0);
        return plain;
    }
    // Any other text, such as one that contains letters, is used as the password itself.
    return stored;
}

void CFtpPublishing::RunFtpUpload(const std::string& newAddress, int newPort, const std::string& prefix,
                                  int host, int force) {
    // A set-up that arrives while the address question is open runs after the answer.
    if (m_ftpQuestionOpen) {
        // The lambda copies every argument, so the queued call uses the values as they were when
        // it was queued.
        m_ftpAfterQuestion.push_back([=, this] { RunFtpUpload(newAddress, newPort, prefix, host, force); });
        return;
    }
    const std::string oldAddress = m_settings.GetString("HttpSvr\\IP");
    const int httpPort = static_cast<int>(m_settings.GetDWord("HttpSvr\\Port"));
    FtpSetUp setUp;
    setUp.address = newAddress;
    setUp.port = newPort;
    setUp.prefix = prefix;
    setUp.force = force;
    bool ask = false;
    // A new port counts as a change at once and is stored without asking.
    if (newPort != httpPort) {
        setUp.changed = true;
        m_settings.SetString("HttpSvr\\IP", newAddress);
        m_settings.SetDWord("HttpSvr\\Port", static_cast<DWORD>(newPort));
    } else if (newAddress != oldAddress) {
        const std::size_t a = newAddress.rfind('.');
        const std::size_t b = oldAddress.rfind('.');
        if (a != std::string::npos && b != std::string::npos &&
            newAddress.substr(0, a) == oldAddress.substr(0, b))
            setUp.changed = true;
        else
            ask = true;
    }
    bool asked = false;
    const int first = host == -1 ? 0 : host;
    const int last = host == -1 ? kHosts - 1 : host;
    // host -1 sets up every host; a single host outside 0..kHosts-1 fails the bounds in the
    // condition, so the loop does not run.
    for (int i = first; i <= last && i >= 0 && i < kHosts; ++i) {
        const bool wantsPages = IsYes(FtpHostValue(i, "uploadhtmlOnlyIfIPChanged")) || force;
        // The question is asked at most once, only in an all-hosts run, at the first host that has
        // a node and wants pages. Hosts before it either want no pages or have no node, so the
        // changed flag they miss has no effect on them.
        if (ask && !asked && host == -1 && wantsPages && m_settings.Settings() &&
            m_settings.Settings()->FindNode(HostNode(i))) {
            asked = true;
            // setUp is shared, so the answer applies to this host and to every later host in the
            // loop.
            setUp.changed = AskFtpAddressChange(oldAddress, httpPort, newAddress, newPort);
            if (setUp.changed) {
                m_settings.SetString("HttpSvr\\IP", newAddress);
                m_settings.SetDWord("HttpSvr\\Port", static_cast<DWORD>(newPort));
            }
        }
        SetUpFtpHost(i, setUp);
    }
}

bool CFtpPublishing::AskFtpAddressChange(const std::string& oldAddress, int oldPort,
                                         const std::string& newAddress, int newPort) {
    // The dialog is modal, so its event loop may deliver more set-ups while it is open;
    // RunFtpUpload queues them because m_ftpQuestionOpen is set.
    CInfoDlg dialog(m_dialogParent());
    char line[300];
    // snprintf cuts any line longer than 299 characters.
    std::snprintf(line, sizeof line, "IP and port number %s:%d changed", oldAddress.c_str(), oldPort);
    dialog.m_text1 = line;
    std::snprintf(line, sizeof line, "to        %s:%d", newAddress.c_str(), newPort);
    dialog.m_text2 = line;
    dialog.m_text3 = "Do you want to upload HTML template pages?";
    // The countdown answers "&Yes".
    dialog.SetInfo("&No (Default)", "&Yes", 1);
    m_ftpQuestionOpen = true;
    const int answer = dialog.DoModal();
    m_ftpQuestionOpen = false;
    std::vector<std::function<void()>> waiting;
    // The swap empties the queue before its calls run, so a call that opens a new question queues
    // into a fresh list.
    waiting.swap(m_ftpAfterQuestion);
    if (!waiting.empty())
        QTimer::singleShot(0, &m_ftpPendingTimer, [waiting] {
            for (const auto& call : waiting)
                call();
        });
    // Any result other than IDOK means the pages are uploaded.
    return answer != IDOK;
}

void CFtpPublishing::SetUpFtpHost(int index, const FtpSetUp& setUp) {
    CFTPThread& job = *m_ftpThreads.at(static_cast<std::size_t>(index));
    // The running timer stops first, so no tick reaches a job that is being reconfigured or is
    // waiting.
    m_timers.StopTimer(job.m_runningTimer);
    job.m_runningTimer = 0;
    if (job.IsBusy()) {
        // Never under a running upload: the set-up waits for its end (its transfers are bounded).
        m_ftpPending[static_cast<std::size_t>(index)] = setUp;
        m_ftpPendingFlags |= 1u << index;
        m_ftpPendingTimer.start(100);
        return;
    }
    m_ftpPendingFlags &= ~(1u << index);
    job.Reset();
    job.m_runningTimer = 0;
    job.m_fullSize = 0;
    job.m_pagesOnChange = 0;
    job.SetOwner(m_window.Id());
    job.SetAddressMarkers(setUp.address.c_str(), setUp.port);
    if (!setUp.prefix.empty())
        job.SetPageWorkPrefix(setUp.prefix.c_str());
    // Host 2 gives "FTP_THREAD2_TIMER". The running timer below carries this name, and TickFtpJobs
    // matches ticks against its registered id.
    const std::string timerName = "FTP_THREAD" + std::to_string(index) + "_TIMER";
    job.m_timerId = RegMsg(timerName);
    if (!m_settings.Settings() || !m_settings.Settings()->FindNode(HostNode(index)))
        return; // no node: the host stays idle

    // A port that is empty, zero, negative or above 65535 becomes 21; "70000", for example,
    // becomes 21.
    long long port = Number(FtpHostValue(index, "Port"));
    if (port <= 0 || port > 65535)
        port = 21;
    const std::string server = FtpHostValue(index, "Server");
    const std::string user = FtpHostValue(index, "Username");
    std::string password = FtpHostPassword(index);
    job.SetServer(index, server.c_str(), static_cast<int>(port), user.c_str(), password.c_str(),
                  IsYes(FtpHostValue(index, "PassiveFTP")) ? 1 : 0);
    // The local copy is overwritten once the job has it.
    std::fill(password.begin(), password.end(), '\0');

    const std::string imageName = FtpHostValue(index, "IFilename");
    const long long interval = Number(FtpHostValue(index, "IInterval"));
    const std::string imageFolder = FtpHostValue(index, "IRDir");
    job.m_fullSize = IsYes(FtpHostValue(index, "uploadfull")) ? 1 : 0;
    const bool uploadImage = IsYes(FtpHostValue(index, "uploadimage"));
    job.SetImageFile(nullptr, imageName.c_str(), imageFolder.c_str());
    job.SetUploadImage(uploadImage ? 1 : 0);

    std::string pattern = FtpHostValue(index, "HFilename");
    if (!IsPagePatternAllowed(pattern))
        pattern.clear(); // a pattern stored outside the web root uploads nothing (code 0)
    const std::string pageFolder = FtpHostValue(index, "HRDir");
    job.m_pagesOnChange = IsYes(FtpHostValue(index, "uploadhtmlOnlyIfIPChanged")) ? 1 : 0;
    // Pages go up when the host uploads only on a change and the address changed, or when forced;
    // OnFtpDone turns this off again after each run.
    job.SetUploadPages(((job.m_pagesOnChange && setUp.changed) || setUp.force) ? 1 : 0);
    job.SetPageRoot(WebRoot());
    job.SetPageFiles(pattern.c_str(), pageFolder.c_str());

    const std::string node = HostNode(index);
    // The three URL values are registered with their defaults just before they are read.
    m_settings.Settings()->RegisterString(
        node + "\\IRHttp", "http://...YOUR HOMEPAGE.../UploadedJPEGFilename.jpg", OPTION_INSTANCE);
    m_settings.Settings()->RegisterString(node + "\\VURL", "http://...YOUR HOMEPAGE.../VIDEO.html",
                                          OPTION_INSTANCE);
    m_settings.Settings()->RegisterString(node + "\\CURL", "http://", OPTION_INSTANCE);
    const std::string viewer = FtpHostValue(index, "VURL");
    const std::string control = FtpHostValue(index, "CURL");
    const std::string image = FtpHostValue(index, "IRHttp");
    const std::string access = m_settings.GetString("DataExchange\\AccessCode");
    job.SetTemplateValues(viewer.c_str(), control.c_str(), access.c_str(), image.c_str());

    // No timer starts without an image, pages on change or force, or when IInterval is negative.
    if (!job.IsBusy() && (uploadImage || job.m_pagesOnChange || setUp.force) && interval >= 0) {
        // IInterval is in seconds: "30" gives 30000 ms, while "0" or an empty value gives 100 ms.
        // Values above INT_MAX / 1000 are capped so the product fits in an int.
        const long long ms = interval == 0 ? 100 : std::min<long long>(interval, INT_MAX / 1000) * 1000;
        job.m_runningTimer = m_timers.StartTimer(timerName.c_str(), static_cast<UINT>(ms));
    }
}

void CFtpPublishing::RunPendingFtpSetUps() {
    // Hosts that are still busy keep their bit and are tried again on the next 100 ms tick.
    for (int i = 0; i < kHosts; ++i)
        if ((m_ftpPendingFlags & (1u << i)) && !m_ftpThreads[static_cast<std::size_t>(i)]->IsBusy())
            SetUpFtpHost(i, m_ftpPending[static_cast<std::size_t>(i)]);
    if (!m_ftpPendingFlags)
        m_ftpPendingTimer.stop();
}

LRESULT CFtpPublishing::OnFtpDone(WPARAM wParam, LPARAM lParam) {
    // This is the report's answer: lParam is the check box state, where TRUE keeps reports on, and
    // the report now counts as closed.
    if (wParam == kReportAnswer) {
        m_ftpReportsEnabled = static_cast<int>(lParam);
        m_ftpReportShowing = 0;
        return 0;
    }
    const int index = static_cast<int>(wParam);
    if (index < 0 || index >= kHosts)
        return 0;
    // Every result, good or bad, turns the pages off, so they go up once per set-up.
    m_ftpThreads[static_cast<std::size_t>(index)]->SetUploadPages(0);
    // The low 16 bits hold the image's code and the high 16 bits the pages' code; 1 in both means
    // there is no report.
    const int image = static_cast<int>(lParam & 0xFFFF);
    const int pages = static_cast<int>((lParam >> 16) & 0xFFFF);
    // Only one report shows at a time: a failure that comes while one is open, or after reports
    // were turned off, is not shown.
    if ((image == 1 && pages == 1) || !m_ftpReportsEnabled || m_ftpReportShowing)
        return 0;
    m_ftpReportShowing = 1;
    const char* format = "Unknown error for uploading html files to Host %d!";
    std::string text;
    // The image's code is reported unless it is 1, in which case the pages' code is used. For
    // example, lParam (103 << 16) | 1 reports that the host's remote directory cannot be accessed.
    const int code = image == 1 ? pages : image;
    switch (code) {
    case 0:
        format = "Some settings of the Host %d may not be set!";
        break;
    case 101:
        format = "Cannot connect to the Host %d!";
        break;
    case 102:
        // Code 102 shows the server's last response text instead of a formatted line.
        text = CFTPThread::LastResponseText();
        break;
    case 103:
        format = "Remote directory of Host %d cannot be accessed!";
        break;
    case 104:
        format =
            image == 1 ? "Failed to upload html files to Host %d!" : "Failed to upload image to Host %d!";
        break;
    case 105:
        // Code 105 names missing html files only when it came from the pages; otherwise the
        // unknown-error text stays.
        if (image == 1)
            format = "Cannot find html files on Host %d to upload!";
        break;
    default:
        break;
    }
    if (code != 102) {
        char line[200];
        std::snprintf(line, sizeof line, format, index);
        text = line;
    }
    // Modeless: the window goes on working while the report is open; its OK answers by FTP_DONE.
    auto* dialog = new CFtpErrDlg(text, RegMsg("FTP_DONE"), m_window.Id(), m_dialogParent());
    // The dialog is deleted when closed; m_ftpReportShowing stays 1 until its answer comes back.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(false);
    dialog->show();
    return 0;
}

void CFtpPublishing::ListFiles(const std::string& pattern, std::string& list) {
    list.clear();
    bool anyMatch = false;
    // Only file names are listed, joined by ";" as in "a.html;b.html", with the web root passed to
    // MatchingFiles.
    for (const auto& file : MatchingFiles(pattern, anyMatch, WebRoot())) {
        if (!list.empty())
            list += ";";
        list += file.filename().string();
    }
}

BOOL CFtpPublishing::PHPGetFtpServer(const std::string& user, const std::string& address, BOOL console,
                                     int index, std::string& reply) {
    if (index < 0 || index >= kHosts || !m_settings.Settings())
        return FALSE;
    // If BeginGroupRequest refuses, the request ends with FALSE before any value is read.
    if (!BeginGroupRequest(m_sessions, user, address, console))
        return FALSE;
    const std::string node = HostNode(index);
    if (!m_settings.Settings()->FindNode(node))
        m_settings.Settings()->RegisterString(node + "\\Server", "", OPTION_INSTANCE);
    auto value = [&](const char* key) { return FtpHostValue(index, key); };
    // URL values have "&" escaped, and an empty one is replaced by its default; an empty VURL, for
    // example, reads "uploadedJPEGs.html".
    auto url = [&](const char* key, const char* empty) {
        const std::string text = value(key);
        return text.empty() ? std::string(empty) : EscapeAmpersands(text);
    };
    std::string pattern = value("HFilename");
    // Without a stored pattern, the reply offers all files in the web root's Sample folder.
    if (pattern.empty())
        pattern = WebRoot() + "/Sample/*.*";
    std::string files;
    ListFiles(pattern, files);
    // The reply starts with "&" and lists its fields in this fixed order; LocalPort is the stored
    // HTTP port.
    reply = "&Host=" + value("Server") + "&Port=" + value("Port") + "&Username=" + value("Username") +
            "&whichOne=" + std::to_string(index) + "&totalLimit=3" + "&IRDir=" + value("IRDir") +
            "&IFilename=" + value("IFilename") + "&IInterval=" + value("IInterval") +
            "&uploadimage=" + value("uploadimage") + "&uploadfull=" + value("uploadfull") +
            "&HRDir=" + value("HRDir") + "&HRHttp=" + url("HRHttp", "http://") +
            "&IRHttp=" + url("IRHttp", "http://") + "&VURL=" + url("VURL", "uploadedJPEGs.html") +
            "&CURL=" + url("CURL", "ControlApplet.html") + "&HFilename=" + pattern + "&FileList=" + files +
            "&uploadhtmlNow=" + value("uploadhtmlNow") +
            "&uploadhtmlOnlyIfIPChanged=" + value("uploadhtmlOnlyIfIPChanged") +
            "&LocalIP=" + m_publishedAddress() +
            "&LocalPort=" + std::to_string(static_cast<int>(m_settings.GetDWord("HttpSvr\\Port"))) +
            "&PassiveFTP=" + value("PassiveFTP");
    return TRUE;
}

BOOL CFtpPublishing::PHPSetFtpServer(const std::string& user, const std::string& address, BOOL console,
                                     int index, const FtpServerValues& values) {
    if (index < 0 || index >= kHosts || !m_settings.Settings())
        return FALSE;
    if (!BeginGroupRequest(m_sessions, user, address, console))
        return FALSE;
    // Pages are uploaded from the web root only.
    if (!IsPagePatternAllowed(values.hFilename))
        return FALSE;
    std::string sealed;
    // An empty password skips sealing, and an empty value replaces the stored one.
    if (!values.password.empty() && !SealSecret(values.password, sealed, PasswordPlace(index)))
        return FALSE; // never stored in the clear
    const std::string node = HostNode(index) + "\\";
    auto store = [&](const char* key, const std::string& text) {
        m_settings.Settings()->SetString(node + key, text, OPTION_INSTANCE);
    };
    // Flags are stored only as "Yes" or "No", as IsYes reads them.
    auto flag = [&](const char* key, const std::string& text) { store(key, IsYes(text) ? "Yes" : "No"); };
    store("Server", values.server);
    store("Username", values.username);
    store("IRDir", values.iRDir);
    store("IFilename", values.iFilename);
    store("IInterval", values.iInterval);
    store("HRDir", values.hRDir);
    store("HFilename", values.hFilename);
    store("IRHttp", values.iRHttp);
    store("HRHttp", values.hRHttp);
    store("VURL", values.vURL);
    store("CURL", values.cURL);
    store("PassiveFTP", values.passiveFTP);
    flag("uploadimage", values.uploadimage);
    flag("uploadfull", values.uploadfull);
    flag("uploadhtmlNow", values.uploadhtmlNow);
    flag("uploadhtmlOnlyIfIPChanged", values.uploadhtmlOnlyIfIPChanged);
    // The port is stored as its parsed number clamped to the int range: " 8021x" becomes "8021"
    // and "abc" becomes "0", which SetUpFtpHost later turns into 21.
    store("Port",
          std::to_string(static_cast<int>(std::clamp<long long>(Number(values.port), INT_MIN, INT_MAX))));
    store("Password", sealed);
    if (CSettings* host = m_settings.Settings()->FindNode(HostNode(index)))
        host->Save(-1);
    // Sets up this host alone, with the published address and the stored HTTP port. The port never
    // differs here and no question is asked, so pages go up only for an address change within the
    // same prefix, or when uploadhtmlNow forces them.
    RunFtpUpload(m_publishedAddress(), static_cast<int>(m_settings.GetDWord("HttpSvr\\Port")), std::string(),
                 index, IsYes(values.uploadhtmlNow) ? 1 : 0);
    return TRUE;
}
