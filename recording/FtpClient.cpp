#include "recording/FtpClient.h"

#include "recording/AlarmLimits.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace {

bool HasLineBreak(const std::string& text) {
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

int DebugLine(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    // Only what the server said: the client's own lines carry the password.
    if (type == CURLINFO_HEADER_IN) {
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
    return std::fread(buffer, size, count, static_cast<FILE*>(file));
}

int Progress(void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* abort = static_cast<const std::atomic<bool>*>(flag);
    return abort && abort->load() ? 1 : 0;
}

size_t DropBytes(char*, size_t size, size_t count, void*) {
    return size * count;
}

} // namespace

CFtpClient::~CFtpClient() {
    Close();
}

void CFtpClient::Close() {
    // The connection lives in the multi handle's cache: it goes with it.
    if (m_multi)
        curl_multi_cleanup(static_cast<CURLM*>(m_multi));
    if (m_curl)
        curl_easy_cleanup(static_cast<CURL*>(m_curl));
    m_multi = nullptr;
    m_curl = nullptr;
    m_connected = false;
}

void CFtpClient::Prepare() {
    CURL* curl = static_cast<CURL*>(m_curl);
    curl_easy_reset(curl);
    AlarmLimits limits = CurrentAlarmLimits();
    long replySeconds = std::max(1, limits.replyMs / 1000);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(curl, CURLOPT_USERNAME, m_user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, m_password.c_str());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connectMs));
    curl_easy_setopt(curl, CURLOPT_FTP_RESPONSE_TIMEOUT, replySeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, replySeconds);
    curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    if (!m_passive)
        curl_easy_setopt(curl, CURLOPT_FTPPORT, "-");
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, &DebugLine);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &m_replies);
    m_replies.sawWelcome = false;
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &DropBytes);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(m_abort));
}

bool CFtpClient::Perform() {
    // Driven step by step rather than by curl_easy_perform: with any time limit set, the library
    // waits a whole second before it opens each data connection; here it is looked at every 20 ms.
    auto* multi = static_cast<CURLM*>(m_multi);
    auto* curl = static_cast<CURL*>(m_curl);
    if (curl_multi_add_handle(multi, curl) != CURLM_OK)
        return false;
    int running = 1;
    while (curl_multi_perform(multi, &running) == CURLM_OK && running > 0) {
        if (curl_multi_poll(multi, nullptr, 0, 20, nullptr) != CURLM_OK)
            break;
    }
    CURLcode result = CURLE_RECV_ERROR;
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == curl)
            result = message->data.result;
    }
    curl_multi_remove_handle(multi, curl);
    return result == CURLE_OK;
}

int CFtpClient::Connect(const std::string& server, int port, const std::string& user,
                        const std::string& password, bool passive) {
    static std::once_flag global;
    std::call_once(global, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    Close();
    m_lastResponse.clear();
    m_replies = Replies();
    m_curl = curl_easy_init();
    m_multi = curl_multi_init();
    if (!m_curl || !m_multi) {
        Close();
        return kNoHandle;
    }
    m_user = user;
    m_password = password;
    m_passive = passive;
    bool usable = !HasLineBreak(server) && !HasLineBreak(user) && !HasLineBreak(password) &&
                  server.find_first_of("/@?#") == std::string::npos && port > 0 && port < 65536;
    // An IPv6 address goes in brackets.
    std::string host = server.find(':') != std::string::npos ? "[" + server + "]" : server;
    m_baseUrl = "ftp://" + host + ":" + std::to_string(port) + "/";
    if (usable) {
        Prepare();
        CURL* curl = static_cast<CURL*>(m_curl);
        curl_easy_setopt(curl, CURLOPT_URL, m_baseUrl.c_str());
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
        if (Perform()) {
            m_connected = true;
            return kDone;
        }
    }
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
    curl_slist* quote = curl_slist_append(nullptr, command.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, m_baseUrl.c_str());
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(curl, CURLOPT_QUOTE, quote);
    bool done = Perform();
    curl_easy_setopt(curl, CURLOPT_QUOTE, nullptr);
    curl_slist_free_all(quote);
    return done;
}

bool CFtpClient::Put(const std::string& localPath, const std::string& remoteName) {
    if (!m_connected || HasLineBreak(remoteName) || remoteName.empty())
        return false;
    FILE* file = std::fopen(localPath.c_str(), "rb");
    if (!file)
        return false;
    CURL* curl = static_cast<CURL*>(m_curl);
    char* escaped = curl_easy_escape(curl, remoteName.c_str(), static_cast<int>(remoteName.size()));
    if (!escaped) {
        std::fclose(file);
        return false;
    }
    std::string url = m_baseUrl + escaped;
    curl_free(escaped);
    Prepare();
    std::fseek(file, 0, SEEK_END);
    long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, 0L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &ReadFromFile);
    curl_easy_setopt(curl, CURLOPT_READDATA, file);
    if (size >= 0)
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
    bool done = Perform();
    std::fclose(file);
    return done && !m_replies.sawWelcome;
}
