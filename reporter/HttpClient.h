#pragma once
// CHttpClient: the reporter's HTTP client kit over libcurl's multi interface. One request (a POST,
// or a GET) at a time, driven in steps by its thread: each Step sends at most the given number of
// request body bytes and takes whatever the network has ready, without blocking, so the thread stays
// free to honour a stop between steps and to report its progress.
//
// Safety: plain http goes only to this computer (127.0.0.0/8, ::1, localhost), and not even there
// for a request that asks for https only; any other host must be reached over https with its
// certificate and name checked. Redirects are not followed. A reply body is kept up to CBuffer's
// append limit (8,388,608 bytes); a longer one ends the request, and BodyTooLong says so. A request
// with a sink hands the body to it as it arrives and keeps nothing.
//
// Waits: Step never blocks. Wait waits at most its time-out for network activity. The connection
// attempt gives up after the request's connect time-out; the whole request after its total time-out,
// and after its stall time-out when neither a byte went out nor one came in meanwhile (measured on
// the installed clock). Zero time-outs do not apply.

#include "common/Buffer.h"
#include "platform/WinTypes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct HttpRequest {
    std::string url;
    std::string method = "POST"; // "POST" (contentType, body) or "GET"
    std::string contentType;
    std::string body;
    std::string userAgent;
    bool httpsOnly = false;
    // Takes the reply body piece by piece instead of the client keeping it; false ends the request
    // as a failure.
    std::function<bool(const char* data, std::size_t size)> sink;
    DWORD connectTimeoutMs = 10000;
    DWORD totalTimeoutMs = 0;
    DWORD stallTimeoutMs = 0;
};

class CHttpClient {
public:
    enum class StepResult { Going, Done, Failed };

    // Refusals that are not libcurl's own codes.
    static constexpr int kErrorPlainHttp = 1; // CURLE_UNSUPPORTED_PROTOCOL
    static constexpr int kErrorStalled = 28;  // CURLE_OPERATION_TIMEDOUT

    CHttpClient();
    ~CHttpClient();
    CHttpClient(const CHttpClient&) = delete;
    CHttpClient& operator=(const CHttpClient&) = delete;

    // Checks the address and sets the request up; nothing is sent yet. False with ErrorNumber and
    // ErrorText when the address is refused or the kit fails.
    bool Begin(const HttpRequest& request);
    // Sends up to maxBytes more of the body and takes what has arrived. Done once the response is
    // complete (Status, Body); Failed with the kit's error.
    StepResult Step(std::size_t maxBytes);
    // Waits for network activity; at most timeoutMs.
    void Wait(DWORD timeoutMs);
    // Drops the request and closes its connection.
    void Abandon();

    std::uint64_t BytesSent() const { return m_sent; }
    std::uint64_t TotalBytes() const { return m_request.body.size(); }
    long Status() const { return m_status; }
    // While the request goes: the status once the reply's head has arrived (0 before), and the
    // reply's Content-Length (-1 when it has none or it has not arrived yet).
    long ResponseCode() const;
    std::int64_t ContentLength() const;
    std::string Body() const;
    bool BodyTooLong() const { return m_tooLong; }
    int ErrorNumber() const { return m_errorNumber; }
    const std::string& ErrorText() const { return m_errorText; }

    // Whether a URL may be used: http only to a loopback host (never with httpsOnly), else https.
    static bool CheckUrl(const std::string& url, int& errorNumber, std::string& errorText,
                         bool httpsOnly = false);
    static bool IsLoopbackHost(std::string_view host);
    // A form value as application/x-www-form-urlencoded carries it.
    static std::string FormEncode(std::string_view text);
    // Certificates to trust instead of the system's (a private certificate authority); "" for the
    // system's. Set before requests begin.
    static void SetTrustedCertificates(const std::string& pemFile);

private:
    static std::size_t OnRead(char* buffer, std::size_t size, std::size_t count, void* self);
    static std::size_t OnWrite(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self);
    void Fail(int number, const std::string& text);
    void Progress();

    HttpRequest m_request;
    void* m_multi = nullptr;
    void* m_easy = nullptr;
    void* m_headers = nullptr;
    char m_errorBuffer[256] = {};
    StepResult m_state = StepResult::Failed;
    std::uint64_t m_sent = 0;
    std::uint64_t m_received = 0;
    std::size_t m_budget = 0;
    bool m_sendPaused = false;
    bool m_tooLong = false;
    long m_status = 0;
    CBuffer m_body;
    int m_errorNumber = 0;
    std::string m_errorText;
    std::int64_t m_lastProgressMs = 0;
    std::int64_t m_startMs = 0;
};
