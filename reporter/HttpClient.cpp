/*
 * Runs one HTTP or HTTPS request at a time on libcurl's multi interface, in short steps. Begin
 * checks the URL and builds the handles and options. The caller then calls Step, with Wait between
 * calls, until Step returns Done or Failed; the handles are then released, while the status, body
 * and error stay readable. The callbacks count every byte as progress for the stall timer, feed
 * the upload in per-step budgets, and collect the response into a capped buffer or the request's
 * sink.
 */
#include "reporter/HttpClient.h"

#include "common/Clock.h"
#include "platform/CurlLibrary.h"

#include <curl/curl.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <mutex>
#include <strings.h>

namespace {

// Read under the mutex by each Begin, so a change affects only requests begun later.
std::mutex g_trustMutex;
std::string g_trustFile;

// libcurl, once CheckUrl has loaded it: every other call needs a handle, which only a request that
// passed CheckUrl has.
const platform::Internal::CurlLibrary& HttpCurl() {
    return *platform::Internal::Curl();
}

CURLM* Multi(void* p) {
    return static_cast<CURLM*>(p);
}
CURL* Easy(void* p) {
    return static_cast<CURL*>(p);
}

} // namespace

CHttpClient::CHttpClient() = default;

CHttpClient::~CHttpClient() {
    Abandon();
}

void CHttpClient::SetTrustedCertificates(const std::string& pemFile) {
    std::lock_guard lock(g_trustMutex);
    g_trustFile = pemFile;
}

bool CHttpClient::IsLoopbackHost(std::string_view host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    std::string text(host);
    if (strcasecmp(text.c_str(), "localhost") == 0)
        return true;
    in_addr v4{};
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.c_str(), &v6) == 1)
        return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

// Letters, digits and -._~ stay as they are, a space becomes +, and every other byte becomes %XX
// in upper-case hex. Example: 1.0 beta/x gives 1.0+beta%2Fx.
std::string CHttpClient::FormEncode(std::string_view text) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// Loads libcurl first, so every later libcurl use here follows a passed check. https is accepted
// for any host, and http only for a loopback host when httpsOnly is false. Anything else,
// including a URL libcurl cannot parse, fills in the error and returns false.
bool CHttpClient::CheckUrl(const std::string& url, int& errorNumber, std::string& errorText, bool httpsOnly) {
    std::string missing;
    if (!platform::Internal::Curl(&missing)) {
        errorNumber = CURLE_FAILED_INIT;
        errorText = missing;
        return false;
    }
    CURLU* parsed = HttpCurl().curl_url();
    if (!parsed) {
        errorNumber = CURLE_OUT_OF_MEMORY;
        errorText = HttpCurl().curl_easy_strerror(CURLE_OUT_OF_MEMORY);
        return false;
    }
    char* scheme = nullptr;
    char* host = nullptr;
    bool ok = false;
    if (HttpCurl().curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK ||
        HttpCurl().curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK ||
        HttpCurl().curl_url_get(parsed, CURLUPART_HOST, &host, 0) != CURLUE_OK) {
        errorNumber = CURLE_URL_MALFORMAT;
        errorText = HttpCurl().curl_easy_strerror(CURLE_URL_MALFORMAT);
    } else if (strcasecmp(scheme, "https") == 0) {
        ok = true;
    } else if (strcasecmp(scheme, "http") == 0 && IsLoopbackHost(host) && !httpsOnly) {
        ok = true;
    } else {
        errorNumber = kErrorPlainHttp;
        errorText = httpsOnly
                        ? std::string("only https may be used, not ") + scheme + "://" + host
                        : std::string("only https may leave this computer, not ") + scheme + "://" + host;
    }
    HttpCurl().curl_free(scheme);
    HttpCurl().curl_free(host);
    HttpCurl().curl_url_cleanup(parsed);
    return ok;
}

void CHttpClient::Fail(int number, const std::string& text) {
    m_errorNumber = number;
    m_errorText = text;
    m_state = StepResult::Failed;
}

bool CHttpClient::Begin(const HttpRequest& request) {
    // Abandon runs before the error fields are reset, so the abandoned error it sets for a
    // transfer still going does not carry into this request.
    Abandon();
    m_request = request;
    m_sent = m_received = 0;
    m_status = 0;
    m_tooLong = false;
    m_sendPaused = false;
    m_body.Reset();
    m_errorNumber = 0;
    m_errorText.clear();
    m_errorBuffer[0] = '\0';
    int number = 0;
    std::string text;
    if (!CheckUrl(request.url, number, text, request.httpsOnly)) {
        Fail(number, text);
        return false;
    }
    m_multi = HttpCurl().curl_multi_init();
    m_easy = HttpCurl().curl_easy_init();
    if (!m_multi || !m_easy) {
        Fail(CURLE_FAILED_INIT, HttpCurl().curl_easy_strerror(CURLE_FAILED_INIT));
        return false;
    }
    CURL* easy = Easy(m_easy);
    const bool get = request.method == "GET";
    struct curl_slist* headers = nullptr;
    if (!get)
        headers = HttpCurl().curl_slist_append(headers, ("Content-Type: " + request.contentType).c_str());
    headers = HttpCurl().curl_slist_append(headers, "Expect:"); // no 100-continue pause before the body
    // Kept so Abandon can free the list after the easy handle that refers to it is gone.
    m_headers = headers;
    HttpCurl().curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, m_errorBuffer);
    HttpCurl().curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    HttpCurl().curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are not followed, so a 3xx answer ends the transfer with that status.
    HttpCurl().curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    HttpCurl().curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    if (get) {
        HttpCurl().curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else {
        HttpCurl().curl_easy_setopt(easy, CURLOPT_POST, 1L);
        HttpCurl().curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                                    static_cast<curl_off_t>(request.body.size()));
        HttpCurl().curl_easy_setopt(easy, CURLOPT_READFUNCTION, &CHttpClient::OnRead);
        HttpCurl().curl_easy_setopt(easy, CURLOPT_READDATA, this);
    }
    HttpCurl().curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CHttpClient::OnWrite);
    HttpCurl().curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    HttpCurl().curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &CHttpClient::OnHeader);
    HttpCurl().curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    HttpCurl().curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    HttpCurl().curl_easy_setopt(easy, CURLOPT_USERAGENT, request.userAgent.c_str());
    HttpCurl().curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    HttpCurl().curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (request.connectTimeoutMs)
        HttpCurl().curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                                    static_cast<long>(request.connectTimeoutMs));
    if (request.totalTimeoutMs)
        HttpCurl().curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(request.totalTimeoutMs));
    {
        std::lock_guard lock(g_trustMutex);
        if (!g_trustFile.empty())
            HttpCurl().curl_easy_setopt(easy, CURLOPT_CAINFO, g_trustFile.c_str());
    }
    // This computer is never reached through a proxy; other hosts use the configured one.
    HttpCurl().curl_easy_setopt(easy, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    // On failure the handles stay set, and the next Abandon or the destructor releases them.
    if (HttpCurl().curl_multi_add_handle(Multi(m_multi), easy) != CURLM_OK) {
        Fail(CURLE_FAILED_INIT, HttpCurl().curl_easy_strerror(CURLE_FAILED_INIT));
        return false;
    }
    m_state = StepResult::Going;
    m_startMs = m_lastProgressMs = TheClock().MonotonicMs();
    return true;
}

// Sends the body from m_sent onward, at most the smallest of libcurl's buffer, the step's
// remaining budget and the unsent rest. Example: a 3000-byte body with Step(1024) sends at most
// 1024 bytes per step; once the budget is spent the upload pauses until the next Step resumes it.
// Returning 0 when nothing is left ends the body.
std::size_t CHttpClient::OnRead(char* buffer, std::size_t size, std::size_t count, void* self) {
    auto* client = static_cast<CHttpClient*>(self);
    std::uint64_t left = client->m_request.body.size() - client->m_sent;
    if (left == 0)
        return 0;
    std::size_t n = std::min<std::uint64_t>({size * count, client->m_budget, left});
    if (n == 0) {
        client->m_sendPaused = true;
        return CURL_READFUNC_PAUSE;
    }
    std::memcpy(buffer, client->m_request.body.data() + client->m_sent, n);
    client->m_sent += n;
    client->m_budget -= n;
    client->Progress();
    return n;
}

// Every byte counts as progress, even if it is then refused. A sink that returns false, or a
// buffer that cannot take the data, makes the callback return 0, which libcurl ends as a write
// error. Only the buffer case sets m_tooLong, which Step treats as Done instead of a failure.
std::size_t CHttpClient::OnWrite(char* data, std::size_t size, std::size_t count, void* self) {
    auto* client = static_cast<CHttpClient*>(self);
    std::size_t n = size * count;
    if (n == 0)
        return 0;
    client->m_received += n;
    client->Progress();
    if (client->m_request.sink)
        return client->m_request.sink(data, n) ? n : 0;
    if (n > static_cast<std::size_t>(CBuffer::kMaxCapacity) ||
        !client->m_body.Append(data, static_cast<int>(n))) {
        client->m_tooLong = true;
        return 0; // ends the transfer
    }
    return n;
}

// Header bytes are counted and keep the stall timer moving, but they are not stored.
std::size_t CHttpClient::OnHeader(char*, std::size_t size, std::size_t count, void* self) {
    auto* client = static_cast<CHttpClient*>(self);
    client->m_received += size * count;
    client->Progress();
    return size * count;
}

// After Abandon the handle is gone, so the code Step saved is returned instead; it is 0 before any
// answer.
long CHttpClient::ResponseCode() const {
    if (!m_easy)
        return m_status;
    long status = 0;
    HttpCurl().curl_easy_getinfo(Easy(m_easy), CURLINFO_RESPONSE_CODE, &status);
    return status;
}

std::int64_t CHttpClient::ContentLength() const {
    if (!m_easy)
        return -1;
    curl_off_t length = -1;
    if (HttpCurl().curl_easy_getinfo(Easy(m_easy), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK)
        return -1;
    return static_cast<std::int64_t>(length);
}

void CHttpClient::Progress() {
    m_lastProgressMs = TheClock().MonotonicMs();
}

// maxBytes limits only the upload through OnRead; received data is not bounded by it.
CHttpClient::StepResult CHttpClient::Step(std::size_t maxBytes) {
    if (m_state != StepResult::Going)
        return m_state;
    m_budget = maxBytes;
    if (m_sendPaused) {
        m_sendPaused = false;
        HttpCurl().curl_easy_pause(Easy(m_easy), CURLPAUSE_CONT);
    }
    int running = 0;
    CURLMcode mc = HttpCurl().curl_multi_perform(Multi(m_multi), &running);
    if (mc != CURLM_OK) {
        Fail(CURLE_FAILED_INIT, HttpCurl().curl_multi_strerror(mc));
        return m_state;
    }
    int queued = 0;
    while (CURLMsg* message = HttpCurl().curl_multi_info_read(Multi(m_multi), &queued)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        CURLcode result = message->data.result;
        long status = 0;
        HttpCurl().curl_easy_getinfo(Easy(m_easy), CURLINFO_RESPONSE_CODE, &status);
        m_status = status;
        // m_tooLong together with a write error is the stop OnWrite caused when the buffer was
        // full, so the status and the bytes kept still count as a result.
        if (result == CURLE_OK || (m_tooLong && result == CURLE_WRITE_ERROR)) {
            m_state = StepResult::Done;
        } else {
            Fail(static_cast<int>(result),
                 m_errorBuffer[0] ? m_errorBuffer : HttpCurl().curl_easy_strerror(result));
        }
    }
    // Example: with a stall limit of 30000 ms and the last byte at 1000 ms, a Step at 31000 ms or
    // later fails. A limit of 0 turns the test off.
    if (m_state == StepResult::Going && m_request.stallTimeoutMs &&
        TheClock().MonotonicMs() - m_lastProgressMs >= m_request.stallTimeoutMs)
        Fail(kErrorStalled, "Operation timed out: nothing sent or received for " +
                                std::to_string(m_request.stallTimeoutMs) + " ms");
    // A finished transfer releases its handles at once. The state is no longer Going, so Abandon
    // leaves the result as it is.
    if (m_state != StepResult::Going)
        Abandon();
    return m_state;
}

void CHttpClient::Wait(DWORD timeoutMs) {
    // Returns early on socket activity. The wait is capped at 60000 ms and skipped unless a
    // transfer is going.
    if (m_multi && m_state == StepResult::Going)
        HttpCurl().curl_multi_poll(Multi(m_multi), nullptr, 0,
                                   static_cast<int>(std::min<DWORD>(timeoutMs, 60000)), nullptr);
}

// The easy handle leaves the multi handle before either is cleaned up, and the header list is
// freed last because the easy handle refers to it. A transfer still going is marked failed as
// abandoned.
void CHttpClient::Abandon() {
    if (m_easy) {
        if (m_multi)
            HttpCurl().curl_multi_remove_handle(Multi(m_multi), Easy(m_easy));
        HttpCurl().curl_easy_cleanup(Easy(m_easy));
        m_easy = nullptr;
    }
    if (m_multi) {
        HttpCurl().curl_multi_cleanup(Multi(m_multi));
        m_multi = nullptr;
    }
    if (m_headers) {
        HttpCurl().curl_slist_free_all(static_cast<curl_slist*>(m_headers));
        m_headers = nullptr;
    }
    if (m_state == StepResult::Going)
        Fail(CURLE_ABORTED_BY_CALLBACK, "abandoned");
}

// Empty when a sink took the data or nothing arrived; otherwise a copy of the bytes kept.
std::string CHttpClient::Body() const {
    if (m_body.GetLength() <= 0)
        return {};
    return std::string(reinterpret_cast<const char*>(m_body.GetData()),
                       static_cast<std::size_t>(m_body.GetLength()));
}
