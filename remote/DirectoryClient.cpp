/*
 * Posts URL-encoded forms to the maker's directory host with libcurl and looks up the camera's
 * external address with a raw socket request to the same host. DirectoryEndpoint reads the host
 * text from the registry, and ParseMakerHost turns it into a MakerEndpoint that both requests
 * take. PostDirectoryForm must load libcurl before anything calls DirectoryCurl. It gathers the
 * answer through Collect into a CBuffer, and lets the caller's cancel test stop the transfer
 * through Progress. Registry numbers under the same key can replace its two time-outs.
 */
#include "remote/DirectoryClient.h"

#include "common/Buffer.h"
#include "common/Helpers.h"
#include "platform/CurlLibrary.h"
#include "platform/Net.h"
#include "platform/Registry.h"

#include <curl/curl.h>

#include <cstdio>

namespace {

// libcurl, once PostDirectoryForm has loaded it.
const platform::Internal::CurlLibrary& DirectoryCurl() {
    // The dereference needs the library to be loaded already, so this is called only after
    // PostDirectoryForm's Curl(&missing) has returned it.
    return *platform::Internal::Curl();
}

// The HKLM key that holds the directory host and the optional time-out numbers.
constexpr const char* kMakerKey = "Software\\Corvanta\\Gridvue\\Maker";
// Default time-outs of a form post, in milliseconds, used when the registry gives no value.
constexpr long kConnectMs = 10000;
constexpr long kTotalMs = 30000;
constexpr int kLookupConnectMs = 10000;
// Size of the single receive of the address lookup; a longer answer is cut at this many bytes.
constexpr std::size_t kLookupAnswerBytes = 2048;

// Returns the registry DWORD, or the fallback when the key cannot be opened, the value is absent
// or the value is 0; so a 0 in the registry never turns a time-out off. The size of 4 is the
// DWORD's byte count.
DWORD MakerNumber(const char* name, DWORD fallback) {
    platform::CRegKey key;
    DWORD value = 0, size = 4;
    if (key.Open(HKEY_LOCAL_MACHINE, kMakerKey, KEY_READ) != ERROR_SUCCESS ||
        key.QueryValue(name, nullptr, &value, &size) != ERROR_SUCCESS || value == 0)
        return fallback;
    return value;
}

struct Received {
    CBuffer buffer;
    bool tooLong = false;
};

// libcurl's write callback gets size * count bytes. Returning 0 instead of that count makes
// libcurl stop the transfer with a write error. The 0x7FFFFFFF test keeps the count within the int
// that Append takes.
size_t Collect(char* data, size_t size, size_t count, void* user) {
    auto* received = static_cast<Received*>(user);
    const size_t bytes = size * count;
    if (bytes > 0x7FFFFFFF || !received->buffer.Append(data, static_cast<int>(bytes))) {
        received->tooLong = true;
        return 0;
    }
    return bytes;
}

// libcurl calls this repeatedly during the transfer, and a non-zero return stops it. An empty
// cancel function counts as not cancelled.
int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* post = static_cast<const DirectoryPost*>(user);
    return post->cancelled && post->cancelled() ? 1 : 0;
}

} // namespace

// Splits at the last colon. "host:8080" gives port 8080; "host:abc", "host:" and "host:99999" give
// 80. At most five digits keeps stoi from overflowing. Text without a colon keeps the default port
// 80, and an empty host keeps the loopback default.
MakerEndpoint ParseMakerHost(const std::string& text) {
    MakerEndpoint maker;
    std::string host = text;
    const std::size_t colon = text.rfind(':');
    if (colon != std::string::npos) {
        host = text.substr(0, colon);
        const std::string digits = text.substr(colon + 1);
        const bool number = !digits.empty() && digits.size() <= 5 &&
                            digits.find_first_not_of("0123456789") == std::string::npos;
        const int port = number ? std::stoi(digits) : 0;
        maker.port = port >= 1 && port <= 65535 ? port : 80;
    }
    if (!host.empty())
        maker.host = host;
    return maker;
}

MakerEndpoint DirectoryEndpoint() {
    platform::CRegKey key;
    DWORD type = 0;
    std::string data;
    if (key.Open(HKEY_LOCAL_MACHINE, kMakerKey, KEY_READ) != ERROR_SUCCESS ||
        key.QueryValue("DirectoryHost", type, data) != ERROR_SUCCESS || type != REG_SZ)
        return MakerEndpoint{};
    // A REG_SZ value may carry its terminating NUL, so the text is cut at the first NUL.
    return ParseMakerHost(data.substr(0, data.find('\0')));
}

long PostDirectoryForm(const MakerEndpoint& maker, const DirectoryPost& post, std::string& body) {
    // Cleared first so that every failure leaves the caller an empty body.
    body.clear();
    std::string missing;
    if (!platform::Internal::Curl(&missing)) {
        std::fprintf(stderr, "{ DirectoryClient: cannot post to %s: %s }\n", post.path.c_str(),
                     missing.c_str());
        return 0;
    }
    CURL* curl = DirectoryCurl().curl_easy_init();
    if (!curl)
        return 0;
    const std::string url = "http://" + maker.host + ":" + std::to_string(maker.port) + post.path;
    Received received;
    curl_slist* headers = nullptr;
    headers = DirectoryCurl().curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
    headers = DirectoryCurl().curl_slist_append(headers, "Accept: text/*");
    headers = DirectoryCurl().curl_slist_append(headers, "Pragma: no-cache");
    headers = DirectoryCurl().curl_slist_append(headers, "Cache-Control: no-cache");
    DirectoryCurl().curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Only http is allowed for this transfer.
    DirectoryCurl().curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
    DirectoryCurl().curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
    // "*" makes libcurl skip every proxy, including one set in the environment.
    DirectoryCurl().curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    DirectoryCurl().curl_easy_setopt(curl, CURLOPT_USERAGENT, post.userAgent.c_str());
    DirectoryCurl().curl_easy_setopt(curl, CURLOPT_REFERER, "Gridvue");
    DirectoryCurl().curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    DirectoryCurl().curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    DirectoryCurl().curl_easy_setopt(curl, CURLOPT_POSTFIELDS, post.form.c_str());
    // The size is given explicitly, so libcurl does not measure the form with strlen.
    DirectoryCurl().curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(post.form.size()));
    DirectoryCurl().curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                                     static_cast<long>(MakerNumber("ConnectTimeout", kConnectMs)));
    DirectoryCurl().curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS,
                                     static_cast<long>(MakerNumber("TotalTimeout", kTotalMs)));
    // Keeps libcurl from using signals for its time-outs.
    DirectoryCurl().curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    DirectoryCurl().curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    DirectoryCurl().curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
    // libcurl calls the progress callback only when NOPROGRESS is 0, so the cancel test depends on
    // this line.
    DirectoryCurl().curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    DirectoryCurl().curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
    DirectoryCurl().curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &post);
    const CURLcode result = DirectoryCurl().curl_easy_perform(curl);
    long status = 0;
    // Status and body are taken only from a complete answer that fitted the buffer; otherwise the
    // result is 0 with an empty body.
    if (result == CURLE_OK && !received.tooLong) {
        DirectoryCurl().curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        body.assign(reinterpret_cast<const char*>(received.buffer.GetData()),
                    static_cast<std::size_t>(received.buffer.GetLength()));
    }
    // The header list is freed only after perform, because libcurl reads it during the transfer.
    DirectoryCurl().curl_slist_free_all(headers);
    DirectoryCurl().curl_easy_cleanup(curl);
    return status;
}

// An HTTP/1.1 GET with an absolute URL, lines ended by "\n" alone, and a Host header of host:port.
std::string ExternalIPRequest(const MakerEndpoint& maker) {
    const std::string host = maker.host;
    return "GET http://" + host +
           "/Vrel/getip.php HTTP/1.1\n"
           "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/vnd.ms-powerpoint, "
           "application/vnd.ms-excel, application/msword, application/pdf, */*\n"
           "Accept-Language: en-ca\n"
           "Accept-Encoding: gzip, deflate\n"
           "User-Agent: Mozilla/4.0 (compatible; MSIE 5.0; Windows 98; DigExt)\n"
           "Host: " +
           host + ":" + std::to_string(maker.port) +
           "\n"
           "Connection: Keep-Alive\n"
           "\n";
}

int GetExternalIP(const MakerEndpoint& maker, std::string& out, int waitMs) {
    out.clear();
    const int fd = ConnectWithTimeout(maker.host, maker.port, kLookupConnectMs, false);
    if (fd < 0)
        return 0;
    const std::string request = ExternalIPRequest(maker);
    // The send result is not checked; a send that fails shows up as no answer within waitMs.
    platform::SocketSend(fd, request.data(), request.size());
    // Any result other than 1 (readable) closes the socket and gives -1.
    if (platform::WaitReadable(fd, waitMs) != 1) {
        platform::CloseSocket(fd);
        return -1;
    }
    // One receive, as the lookup page answers in one short piece.
    char answer[kLookupAnswerBytes];
    const long n = platform::SocketReceive(fd, answer, sizeof answer);
    platform::CloseSocket(fd);
    if (n > 0)
        out.assign(answer, static_cast<std::size_t>(n));
    const std::size_t key = out.find("real_ip=");
    if (key == std::string::npos)
        return 0;
    // Without a "!" after the key the result is 0, and out keeps the whole answer.
    const std::size_t end = out.find('!', key + 8);
    if (end == std::string::npos)
        return 0;
    out = out.substr(key + 8, end - key - 8);
    return 1;
}
