#pragma once
// One FTP client over libcurl for the publishing jobs and the FTP alarm: a login, one CWD of a
// folder as given, binary STOR of local files under a remote name. The connection stays open
// between uses until Close. Credentials travel only in the login: never in a URL, a log or a
// message. No gateway or proxy is used, whatever the environment says.
//
// Waits: the name lookup and connect at most AlarmLimits::connectMs, each server reply at most
// AlarmLimits::replyMs, and a transfer ends when it moves less than 1 byte/s for that long.

#include <atomic>
#include <string>

class CFtpClient {
public:
    CFtpClient() = default;
    ~CFtpClient();
    CFtpClient(const CFtpClient&) = delete;
    CFtpClient& operator=(const CFtpClient&) = delete;

    // Results of Connect.
    static constexpr int kDone = 1;
    static constexpr int kNoHandle = 101;
    static constexpr int kNoConnection = 102;

    // Logs in (a fresh connection). kNoConnection leaves the server's last reply line, or a text of
    // its own when there was none (libcurl missing names the library), in LastResponse.
    int Connect(const std::string& server, int port, const std::string& user, const std::string& password,
                bool passive);
    bool IsConnected() const { return m_connected; }
    // One CWD of folder, unchanged. False when the server refuses it or the connection fails.
    bool ChangeDirectory(const std::string& folder);
    // Stores the local file as remoteName in the current folder, in binary. False when the file
    // cannot be read, the name holds a line break, or the transfer fails. When the connection had
    // to be made anew meanwhile (the server dropped it), the file went to the login folder: false
    // too, so that the caller enters its folder again.
    bool Put(const std::string& localPath, const std::string& remoteName);
    // Ends the connection (QUIT) and frees the handle.
    void Close();
    const std::string& LastResponse() const { return m_lastResponse; }
    // While *flag is set, a running exchange ends at its next progress check (program end).
    void SetAbortFlag(const std::atomic<bool>* flag) { m_abort = flag; }

    // What the server said during one exchange.
    struct Replies {
        std::string lastLine;
        bool sawWelcome = false;
    };

private:
    bool Perform();
    void Prepare();

    void* m_curl = nullptr;
    void* m_multi = nullptr;
    bool m_connected = false;
    std::string m_baseUrl;
    std::string m_lastResponse;
    Replies m_replies;
    std::string m_user;
    std::string m_password;
    bool m_passive = true;
    const std::atomic<bool>* m_abort = nullptr;
};
