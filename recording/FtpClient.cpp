/*
 * Drives libcurl's FTP support for CFtpClient through a multi handle that it runs itself, so the
 * control connection stays in that handle's cache between exchanges. Connect logs in on a fresh
 * connection. ChangeDirectory and Put each reset the easy handle with Prepare, add their own
 * options and run one exchange with Perform. Because libcurl is told to send no CWD of its own,
 * the folder entered by ChangeDirectory stays current for the STOR commands that follow. A debug
 * callback records the server's reply lines, which give Connect its error text and tell Put
 * whether a new login happened.
 */
#include "recording/FtpClient.h"

#include "recording/AlarmLimits.h"

#include "platform/CurlLibrary.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>

namespace {

// libcurl, once Connect has loaded it: every other call needs the handle Connect made.
const platform::Internal::CurlLibrary& FtpCurl() {
    return *platform::Internal::Curl();
}

bool HasLineBreak(const std::string& text) {
    // The three-character string also catches a NUL byte, which would cut the text short once it
    // is passed on as a C string; a CR or LF would start a new command line.
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

int DebugLine(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    // Only what the server said: the client's own lines carry the password.
    if (type == CURLINFO_HEADER_IN) {
        // libcurl gives a length, not a terminated string; trailing CR and LF are stripped so that
        // lastLine holds just the reply, e.g. "530 Login incorrect."
        std::string line(data, size);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        auto* replies = static_cast<CFtpClient::Replies*>(user);
        if (!line.empty())
            replies->lastLine = line;
        // A new control connection begins with the server's welcome.
        if (line.rfind("220", 0) == 0)
            replies->sawWelcome = true;
    }
    return 0;
}

size_t ReadFromFile(char* buffer, size_t size, size_t count, void* file) {
    // Returning 0 at the end of the file tells libcurl the upload is complete.
    return std::fread(buffer, size, count, static_cast<FILE*>(file));
}

int Progress(void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* abort = static_cast<const std::atomic<bool>*>(flag);
    // A nonzero return makes libcurl abort the exchange, so Perform sees a failed result; with no
    // flag the exchange runs to its end.
    return abort && abort->load() ? 1 : 0;
}

size_t DropBytes(char*, size_t size, size_t count, void*) {
    // Claims every byte, since reporting fewer than given would make libcurl fail the exchange.
    return size * count;
}

} // namespace

CFtpClient::~CFtpClient() {
    Close();
}

void CFtpClient::Close() {
    // The connection lives in the multi handle's cache: it goes with it.
    if (m_multi)
        FtpCurl().curl_multi_cleanup(static_cast<CURLM*>(m_multi));
    if (m_curl)
        FtpCurl().curl_easy_cleanup(static_cast<CURL*>(m_curl));
    // Both are nulled so that a second Close (the destructor after an explicit one) does nothing
    // and IsConnected turns false.
    m_multi = nullptr;
    m_curl = nullptr;
    m_connected = false;
}

void CFtpClient::Prepare() {
    CURL* curl = static_cast<CURL*>(m_curl);
    // The reset drops every option of the previous exchange (UPLOAD, QUOTE, NOBODY), so each
    // caller sets all it needs anew.
    FtpCurl().curl_easy_reset(curl);
    AlarmLimits limits = CurrentAlarmLimits();
    // Whole seconds, rounded down and at least 1: a replyMs of 4500 gives 4, and 800 gives 1.
    long replySeconds = std::max(1, limits.replyMs / 1000);
    FtpCurl().curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    FtpCurl().curl_easy_setopt(curl, CURLOPT_PROXY, "");
    FtpCurl().curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
    FtpCurl().curl_easy_setopt(curl, CURLOPT_USERNAME, m_user.c_str());
    FtpCurl().curl_easy_setopt(curl, CURLOPT_PASSWORD, m_password.c_str());
    FtpCurl().curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connectMs));
    FtpCurl().curl_easy_setopt(curl, CURLOPT_FTP_RESPONSE_TIMEOUT, replySeconds);
    FtpCurl().curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    FtpCurl().curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, replySeconds);
    // libcurl sends no CWD of its own, so STOR goes to whatever folder ChangeDirectory entered.
    FtpCurl().curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    // Passive is libcurl's default; "-" asks for active mode on the control connection's own
    // address.
    if (!m_passive)
        FtpCurl().curl_easy_setopt(curl, CURLOPT_FTPPORT, "-");
    // VERBOSE has to be on for the debug callback to be called.
    FtpCurl().curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    FtpCurl().curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, &DebugLine);
    FtpCurl().curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &m_replies);
    // Cleared for each exchange so that Put sees only a welcome from its own transfer.
    m_replies.sawWelcome = false;
    FtpCurl().curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &DropBytes);
    FtpCurl().curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    FtpCurl().curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Progress);
    // m_abort may be null; Progress then never aborts.
    FtpCurl().curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(m_abort));
}

bool CFtpClient::Perform() {
    // Driven step by step rather than by curl_easy_perform: with any time limit set, the library
    // waits a whole second before it opens each data connection; here it is looked at every 20 ms.
    auto* multi = static_cast<CURLM*>(m_multi);
    auto* curl = static_cast<CURL*>(m_curl);
    if (FtpCurl().curl_multi_add_handle(multi, curl) != CURLM_OK)
        return false;
    int running = 1;
    while (FtpCurl().curl_multi_perform(multi, &running) == CURLM_OK && running > 0) {
        if (FtpCurl().curl_multi_poll(multi, nullptr, 0, 20, nullptr) != CURLM_OK)
            break;
    }
    // Stays an error when no DONE message arrives, e.g. after a failed poll, so Perform then
    // returns false.
    CURLcode result = CURLE_RECV_ERROR;
    int left = 0;
    while (CURLMsg* message = FtpCurl().curl_multi_info_read(multi, &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == curl)
            result = message->data.result;
    }
    // Removing the easy handle leaves its connection in the multi handle's cache for the next
    // exchange.
    FtpCurl().curl_multi_remove_handle(multi, curl);
    return result == CURLE_OK;
}

int CFtpClient::Connect(const std::string& server, int port, const std::string& user,
                        const std::string& password, bool passive) {
    // Every call starts fresh: the old handles, the cached connection and the reply text all go.
    Close();
    m_lastResponse.clear();
    m_replies = Replies();
    std::string missing;
    // Loads libcurl when needed; on failure, missing names what could not be found.
    if (!platform::Internal::Curl(&missing)) {
        m_lastResponse = "Cannot make connections to the server: " + missing;
        return kNoConnection;
    }
    m_curl = FtpCurl().curl_easy_init();
    m_multi = FtpCurl().curl_multi_init();
    if (!m_curl || !m_multi) {
        Close();
        return kNoHandle;
    }
    m_user = user;
    m_password = password;
    m_passive = passive;
    // A "/", "@", "?" or "#" in the server would change the URL's meaning; such a server, a line
    // break or a port outside 1..65535 skips the login and ends in the error text below.
    bool usable = !HasLineBreak(server) && !HasLineBreak(user) && !HasLineBreak(password) &&
                  server.find_first_of("/@?#") == std::string::npos && port > 0 && port < 65536;
    // An IPv6 address goes in brackets.
    std::string host = server.find(':') != std::string::npos ? "[" + server + "]" : server;
    m_baseUrl = "ftp://" + host + ":" + std::to_string(port) + "/";
    if (usable) {
        Prepare();
        CURL* curl = static_cast<CURL*>(m_curl);
        FtpCurl().curl_easy_setopt(curl, CURLOPT_URL, m_baseUrl.c_str());
        // NOBODY on the root URL logs in without transferring anything, and FRESH_CONNECT bars
        // reuse of a cached connection.
        FtpCurl().curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        FtpCurl().curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
        if (Perform()) {
            m_connected = true;
            return kDone;
        }
    }
    // An empty lastLine means the server never answered or the input was not usable.
    m_lastResponse = m_replies.lastLine.empty() ? "Unknown error: Cannot make connections to the server!"
                                                : m_replies.lastLine;
    Close();
    return kNoConnection;
}

bool CFtpClient::ChangeDirectory(const std::string& folder) {
    if (!m_connected || HasLineBreak(folder))
        return false;
    Prepare();
    CURL* curl = static_cast<CURL*>(m_curl);
    std::string command = "CWD " + folder;
    // The CWD goes as a quote command before the no-body request; if the server refuses it, the
    // whole exchange fails.
    curl_slist* quote = FtpCurl().curl_slist_append(nullptr, command.c_str());
    FtpCurl().curl_easy_setopt(curl, CURLOPT_URL, m_baseUrl.c_str());
    FtpCurl().curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    FtpCurl().curl_easy_setopt(curl, CURLOPT_QUOTE, quote);
    bool done = Perform();
    // The handle keeps the list's pointer, so the option is unset before the list is freed.
    FtpCurl().curl_easy_setopt(curl, CURLOPT_QUOTE, nullptr);
    FtpCurl().curl_slist_free_all(quote);
    return done;
}

bool CFtpClient::Put(const std::string& localPath, const std::string& remoteName) {
    if (!m_connected || HasLineBreak(remoteName) || remoteName.empty())
        return false;
    FILE* file = std::fopen(localPath.c_str(), "rb");
    if (!file)
        return false;
    CURL* curl = static_cast<CURL*>(m_curl);
    // Escaped so that the name reaches STOR unchanged after libcurl decodes the URL path: "snap
    // 1.jpg" becomes "snap%201.jpg" in the URL.
    char* escaped = FtpCurl().curl_easy_escape(curl, remoteName.c_str(), static_cast<int>(remoteName.size()));
    if (!escaped) {
        std::fclose(file);
        return false;
    }
    std::string url = m_baseUrl + escaped;
    FtpCurl().curl_free(escaped);
    Prepare();
    std::fseek(file, 0, SEEK_END);
    // ftell gives -1 when the size cannot be told; the size option is then left out.
    long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    FtpCurl().curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    FtpCurl().curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    FtpCurl().curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, 0L);
    FtpCurl().curl_easy_setopt(curl, CURLOPT_READFUNCTION, &ReadFromFile);
    FtpCurl().curl_easy_setopt(curl, CURLOPT_READDATA, file);
    if (size >= 0)
        FtpCurl().curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
    bool done = Perform();
    std::fclose(file);
    // A welcome during the upload means a new login, so the file went to the login folder.
    return done && !m_replies.sawWelcome;
}
