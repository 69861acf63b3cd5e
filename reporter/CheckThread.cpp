/*
 * Runs one update-check request on a worker thread and delivers its outcome to the report dialog.
 * SetJob stores the window, module path and site before Start. The handler copies them, builds the
 * form with CheckForm and drives CHttpClient step by step. It then sends the result code with the
 * body's address.
 */
#include "reporter/CheckThread.h"

#include "common/FileVersionInfo.h"
#include "platform/MessageBox.h"
#include "reporter/HttpClient.h"
#include "reporter/ReportMessages.h"
#include "reporter/ReportTexts.h"
#include "reporter/UpdateCheckReply.h"

CCheckThread::~CCheckThread() {
    // Never abandoned: the thread ends before its object, so nothing of the check outlives the dialog.
    StopAndWaitForEnd();
}

void CCheckThread::SetJob(HWND window, const std::string& modulePath, const MakerSite& site) {
    m_window = window;
    m_modulePath = modulePath;
    m_site = site;
}

std::string CCheckThread::CheckForm(const std::string& modulePath) {
    std::string form;
    CFileVersionInfo info;
    if (info.Create(modulePath)) {
        form = "version=" +
               CHttpClient::FormEncode(std::to_string(info.GetFileVersion(3)) + "." +
                                       std::to_string(info.GetFileVersion(2)) + "." +
                                       std::to_string(info.GetFileVersion(1)) + "." +
                                       std::to_string(info.GetFileVersion(0))) +
               "&";
    }
    std::size_t slash = modulePath.find_last_of('/');
    std::string appFile = slash == std::string::npos ? modulePath : modulePath.substr(slash + 1);
    return form + "app_file=" + CHttpClient::FormEncode(appFile);
}

DWORD CCheckThread::ThreadHandler() {
    const HWND window = m_window;
    const std::string modulePath = m_modulePath;
    const MakerSite site = m_site;

    // kUnableToCheck stays the result after a failed request, a stop, or a body too long for the
    // client's buffer.
    int result = kUnableToCheck;
    std::string body;
    CHttpClient client;
    HttpRequest request;
    request.url = site.CheckUrl();
    request.contentType = "application/x-www-form-urlencoded";
    request.body = CheckForm(modulePath);
    request.userAgent = kReporterUserAgent;
    request.connectTimeoutMs = site.connectTimeoutMs;
    request.totalTimeoutMs = site.checkTimeoutMs;
    bool failed = !client.Begin(request);
    while (!failed && !IsStopRequested()) {
        // 1024 caps the bytes the form upload may send in one step.
        CHttpClient::StepResult step = client.Step(1024);
        if (step == CHttpClient::StepResult::Going) {
            client.Wait(100);
            continue;
        }
        if (step == CHttpClient::StepResult::Failed) {
            failed = true;
            break;
        }
        if (!client.BodyTooLong()) {
            body = client.Body();
            result = UpdateCheckResult(client.Status(), body);
        }
        break;
    }
    // The stop is checked both before and after the box, so a stop raised while the box was shown
    // also sends nothing.
    if (IsStopRequested())
        return 1;
    if (failed)
        platform::MessageBox(
            window,
            CommunicationErrorText(HttpClientErrorText(client.ErrorNumber(), client.ErrorText()), 132,
                                   site.SupportUrl()),
            "Error", MB_OK | MB_ICONSTOP | MB_TOPMOST);
    if (IsStopRequested())
        return 1;
    // The lParam points at this handler's local body, which is valid only until the handler
    // returns.
    platform::SendMessage(window, WM_UPDATE_CHECK_RESULT, static_cast<WPARAM>(result),
                          reinterpret_cast<LPARAM>(&body));
    return 0;
}
