/*
 * Runs one report upload on the worker thread. ThreadHandler takes its job and gathers form fields
 * from the items, the reporter's version and a zip of the files marked for sending. It joins them
 * into one multipart body under a random boundary, and the command loop then drives the HTTP
 * client step by step, posting the percentage to the job's window. However it ends, the archive is
 * unlinked and the window gets WM_CLOSE on success or WM_REPORT_FAILED otherwise.
 */
#include "reporter/UploadThread.h"

#include "common/FileVersionInfo.h"
#include "platform/MessageBox.h"
#include "platform/PrivateFile.h"
#include "reporter/HttpClient.h"
#include "reporter/ReportMessages.h"
#include "reporter/ReportTexts.h"
#include "reporter/ReportZip.h"
#include "reporter/TempFiles.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <unistd.h>

namespace {

// Bytes handed to the client per step, so a command is handled between small sends rather than
// after the whole body.
constexpr std::size_t kStepBytes = 1024;
// Wait handed to the command loop; at one 1024-byte step per 10 ms the send runs at about 100 KiB
// a second.
constexpr DWORD kStepMs = 10;

// Appends the whole file to bytes; false when it cannot be opened or a read fails, with bytes
// keeping what was read before that.
bool ReadArchive(const std::string& path, std::string& bytes) {
    int fd = OpenReportFileForReading(path);
    if (fd < 0)
        return false;
    char block[65536];
    bool ok = true;
    while (true) {
        ssize_t n = read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        // Zero is end of file; a negative result has already cleared ok, so either ends the loop.
        if (n <= 0)
            break;
        bytes.append(block, static_cast<std::size_t>(n));
    }
    close(fd);
    return ok;
}

// Escapes the characters that would end a quoted Content-Disposition parameter, e.g. a"b becomes
// a%22b; all others pass unchanged.
std::string QuotedName(const std::string& name) {
    std::string out;
    for (char c : name) {
        if (c == '"')
            out += "%22";
        else if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else
            out += c;
    }
    return out;
}

// The fixed prefix plus 32 lowercase hex digits from 16 random bytes (a byte 0xA7 adds "a7"),
// which makes the boundary unlikely to occur inside the archive bytes.
std::string Boundary() {
    unsigned char random[16] = {};
    platform::RandomBytes(random, sizeof random);
    static const char* const kHex = "0123456789abcdef";
    std::string boundary = "----CorvantaNotifex";
    for (unsigned char b : random) {
        boundary += kHex[b >> 4];
        boundary += kHex[b & 15];
    }
    return boundary;
}

// A stop box over window built from the client's error number and text, the caller's number and
// the site's support URL.
void ShowClientError(HWND window, const CHttpClient& client, int line, const MakerSite& site) {
    platform::MessageBox(window,
                         CommunicationErrorText(HttpClientErrorText(client.ErrorNumber(), client.ErrorText()),
                                                line, site.SupportUrl()),
                         "Error", MB_OK | MB_ICONSTOP | MB_TOPMOST);
}

} // namespace

CUploadThread::CUploadThread() {
    m_commandsEnabled = TRUE;
}

CUploadThread::~CUploadThread() {
    // Never abandoned: the archive is deleted by the thread, before its object goes.
    StopAndWaitForEnd();
}

// Each field becomes one part: boundary line, Content-Disposition with the escaped name and, for a
// file, its escaped filename and a zip Content-Type, a blank line, the raw value and CRLF. A
// closing "--boundary--" line ends the body; with no fields it is the whole body.
std::string CUploadThread::MultipartBody(const std::vector<FormField>& fields, const std::string& boundary) {
    std::string body;
    for (const auto& field : fields) {
        body +=
            "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + QuotedName(field.name) + "\"";
        if (!field.fileName.empty())
            body += "; filename=\"" + QuotedName(field.fileName) + "\"\r\nContent-Type: application/zip";
        body += "\r\n\r\n" + field.value + "\r\n";
    }
    return body + "--" + boundary + "--\r\n";
}

DWORD CUploadThread::ThreadHandler() {
    // The handler works on its own moved copy and reads m_job no more, so SetJob must come before
    // Start.
    const Job job = std::move(m_job);
    bool success = false;
    std::string archive;
    CHttpClient client;

    // The form: the items (names in lower case), the reporter's own version, the archive.
    std::vector<FormField> fields;
    // Names are lower-cased byte by byte, e.g. "OS Version" becomes "os version"; values go
    // unchanged.
    if (job.sendSystemInfo) {
        for (int i = 0; i < job.items.GetCount(); ++i) {
            std::string name = job.items.GetName(i);
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            fields.push_back({name, job.items.GetValueAt(i), {}});
        }
    }
    CFileVersionInfo own;
    // Sent only when the reporter's own version can be read, joined with dots from part 3 down to
    // part 0.
    if (own.Create()) {
        fields.push_back(
            {"reporter_version",
             std::to_string(own.GetFileVersion(3)) + "." + std::to_string(own.GetFileVersion(2)) + "." +
                 std::to_string(own.GetFileVersion(1)) + "." + std::to_string(own.GetFileVersion(0)),
             {}});
    }
    std::vector<std::string> paths;
    for (const auto& file : job.files)
        if (file.send)
            paths.push_back(file.path);
    archive = BuildReportZip("report", paths);
    // An empty path means no archive was built, and the form then has no report.zip part.
    if (!archive.empty()) {
        std::string bytes;
        ReadArchive(archive, bytes);
        fields.push_back({"report.zip", bytes, ArchiveEntryName(archive)});
    }
    const std::string boundary = Boundary();
    HttpRequest request;
    request.url = job.site.ReportUrl();
    request.contentType = "multipart/form-data; boundary=" + boundary;
    request.body = MultipartBody(fields, boundary);
    request.userAgent = kReporterUserAgent;
    request.connectTimeoutMs = job.site.connectTimeoutMs;
    request.stallTimeoutMs = job.site.uploadStallMs;

    // One step of the send, called by the command loop: true keeps it going, false ends the loop.
    // On Done the archive is deleted at once, and success needs a reply within the client's limit
    // that contains REPORT_SUCCEEDED; otherwise a box is shown first.
    auto step = [&]() -> bool {
        switch (client.Step(kStepBytes)) {
        case CHttpClient::StepResult::Going: {
            std::uint64_t total = client.TotalBytes();
            // E.g. 51200 of 204800 bytes sent gives 25; a zero total reports 0 instead of dividing
            // by zero.
            std::uint64_t percent = total ? client.BytesSent() * 100 / total : 0;
            platform::PostMessage(job.window, WM_REPORT_PROGRESS, static_cast<WPARAM>(percent), 0);
            return true;
        }
        case CHttpClient::StepResult::Done: {
            std::string reply = client.BodyTooLong() ? std::string() : client.Body();
            success = !client.BodyTooLong() && reply.find("REPORT_SUCCEEDED") != std::string::npos;
            if (!archive.empty())
                unlink(archive.c_str());
            // Clearing the path keeps the unlink after the loop from running again.
            archive.clear();
            if (!success)
                platform::MessageBox(job.window, InvalidResponseText(reply, job.site.SupportUrl()), "Error",
                                     MB_OK | MB_ICONSTOP | MB_TOPMOST);
            return false;
        }
        case CHttpClient::StepResult::Failed:
            ShowClientError(job.window, client, 319, job.site);
            return false;
        }
        return false;
    };

    // When the request cannot begin, no step runs and the thread goes straight to cleanup and
    // WM_REPORT_FAILED.
    if (!client.Begin(request)) {
        ShowClientError(job.window, client, 175, job.site);
    } else {
        // Start and continue get the loop's default handling; run sends one step unless paused,
        // pause marks the state, and any other code abandons the request and ends the loop.
        RunCommandLoop(kStepMs, step, [this, &client, &step](UINT code, void*) {
            switch (code) {
            case CMD_START:
            case CMD_CONTINUE:
                return LoopReply::Default;
            case CMD_RUN:
                if (GetState() != STATE_PAUSED) {
                    SetState(STATE_RUNNING);
                    if (!step())
                        return LoopReply::Stop;
                }
                return LoopReply::Handled;
            case CMD_PAUSE:
                SetState(STATE_PAUSED);
                return LoopReply::Handled;
            default:
                client.Abandon(); // the stop, or a command it does not know
                return LoopReply::Stop;
            }
        });
    }
    // Personal data does not stay behind, however the upload ended.
    if (!archive.empty())
        unlink(archive.c_str());
    // The outcome is posted only after the archive is gone; the exit code, 0 or 1, matches the
    // message.
    platform::PostMessage(job.window, success ? WM_CLOSE : WM_REPORT_FAILED, 0, 0);
    return success ? 0 : 1;
}
