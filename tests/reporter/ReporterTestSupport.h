#pragma once
// Helpers of the reporter's tests: the maker's web services fixture (tests/fixtures/maker-web), the
// site settings that point the reporter at it, files in the reporter's temporary folder, and waits
// that run the GUI thread's events.

#include "platform/WinTypes.h"
#include "tests/support/TestSupport.h"

#include <QJsonArray>
#include <QJsonObject>

#include <functional>
#include <string>
#include <vector>

namespace corvanta::test {

// Runs the calling thread's events until the condition holds; false after timeoutMs.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 20000);

// tests/fixtures/<relative> in the source tree.
std::string FixturePath(const std::string& relative);

// The maker's web services on loopback (plain and TLS with a certificate authority of this run).
class MakerWeb {
public:
    static constexpr const char* kCheckPath = "/Vrel/RegisterSoftware/check_updates.php";
    static constexpr const char* kReportPath = "/Vrel/Feedback/new_event_report.php";

    MakerWeb();
    ~MakerWeb();

    bool Started() const { return m_httpPort > 0 && m_httpsPort > 0; }
    std::string HttpUrl() const { return "http://127.0.0.1:" + std::to_string(m_httpPort); }
    std::string HttpsUrl() const { return "https://127.0.0.1:" + std::to_string(m_httpsPort); }
    // The TLS server whose certificate names another host than the address used.
    std::string WrongHostUrl() const { return "https://127.0.0.1:" + std::to_string(m_wrongHostPort); }
    const std::string& CaFile() const { return m_caFile; }
    // The raw ed25519 public key (hex) that the fixture signs installer manifests with.
    const std::string& SigningKey() const { return m_signingKey; }
    const std::string& Dir() const { return m_dir; }

    // The replies, as the fixture's script.json takes them: {"/path": [reply, ...]}.
    void Script(const QJsonObject& script);
    static QJsonObject Reply(const std::string& body, int status = 200);
    static QJsonObject Mode(const std::string& mode);

    // Every logged event so far.
    std::vector<QJsonObject> Events() const;
    std::vector<QJsonObject> Requests(const std::string& path) const;
    // Waits (running events) until n requests to the path, or n events of that kind, were logged.
    bool WaitForRequests(const std::string& path, std::size_t n, int timeoutMs = 20000) const;
    bool WaitForEvent(const std::string& event, int timeoutMs = 20000) const;

private:
    ChildProcess m_process;
    std::string m_dir;
    int m_httpPort = 0;
    int m_httpsPort = 0;
    int m_wrongHostPort = 0;
    std::string m_caFile;
    std::string m_signingKey;
};

// The fields of a logged request as (name, value) pairs, in order.
std::vector<std::pair<std::string, std::string>> Fields(const QJsonObject& request);

// Writes HKLM "Software\Corvanta\Notifex": "MakerUrl" and the three time-outs (0: not written).
void SetMakerSite(const std::string& url, DWORD connectMs = 0, DWORD checkMs = 0, DWORD uploadMs = 0);

// Names in the reporter's temporary folder, sorted.
std::vector<std::string> TempFolderNames();
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
// Names of the entries of a ZIP file, in order; empty when it cannot be read.
std::vector<std::string> ZipEntries(const std::string& path);
std::string ZipEntry(const std::string& path, const std::string& name);

} // namespace corvanta::test
