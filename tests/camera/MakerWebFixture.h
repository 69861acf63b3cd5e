/*
 * Starts a Python web-services script as a child process in a private directory and keeps it until
 * the object is destroyed. The constructor reads the child's output for its port and its "ready"
 * line, and a port of 0 means it never came up. Tests then write the script the server answers
 * from, send requests through Host, and read back the logged requests for one path, polling until
 * enough have arrived.
 */
#pragma once
// The maker's web services fixture (tests/fixtures/maker-web) as a child of the test: its script, its
// request log and the fields of a logged form. Tests that use it define CORVANTA_FIXTURES_DIR.

#include "tests/camera/CameraTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace corvanta::test {

// The maker's web services fixture (tests/fixtures/maker-web), its script and its request log.
class MakerWeb {
public:
    // Lines are read until "ready", or until a 30 s read gives nothing; if the start or the port
    // line fails, m_port stays 0 and Started is false.
    MakerWeb() {
        m_dir = DataRoot() + "/maker-web";
        // The result is ignored, so a directory left by an earlier fixture is reused.
        mkdir(m_dir.c_str(), 0700);
        if (!m_process.Start(
                {"/usr/bin/python3", std::string(CORVANTA_FIXTURES_DIR) + "/maker-web/maker_web.py", m_dir}))
            return;
        while (auto line = m_process.ReadLine(std::chrono::seconds(30))) {
            // A prefix test: "http 40123" gives substr(5) = "40123", so the port is 40123.
            if (line->rfind("http ", 0) == 0)
                m_port = std::stoi(line->substr(5));
            else if (*line == "ready")
                break;
        }
    }
    // SIGTERM first, then a wait of up to 10 s so the child is reaped.
    ~MakerWeb() {
        m_process.Kill(SIGTERM);
        m_process.Wait(std::chrono::seconds(10));
    }
    bool Started() const { return m_port > 0; }
    std::string Host() const { return "127.0.0.1:" + std::to_string(m_port); }
    // Written beside the target and renamed over it, so a reader sees the old script or the whole
    // new one, never a partial file.
    void Script(const QJsonObject& script) {
        const std::string path = m_dir + "/script.json";
        std::ofstream(path + ".new") << QJsonDocument(script).toJson().toStdString();
        std::rename((path + ".new").c_str(), path.c_str());
    }
    static QJsonObject Reply(const std::string& body, int status = 200) {
        return QJsonObject{{"status", status}, {"body", QString::fromStdString(body)}};
    }
    static QJsonObject Mode(const std::string& mode) {
        return QJsonObject{{"mode", QString::fromStdString(mode)}};
    }
    // The whole log is read again on every call; a line that is not a JSON object gives an empty
    // object and is skipped, and the path must match exactly.
    std::vector<QJsonObject> Requests(const std::string& path) const {
        std::ifstream in(m_dir + "/requests.jsonl");
        std::vector<QJsonObject> requests;
        for (std::string line; std::getline(in, line);) {
            const QJsonObject event = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
            if (event["event"].toString() == "request" && event["path"].toString().toStdString() == path)
                requests.push_back(event);
        }
        return requests;
    }
    // True once at least n requests are logged, not exactly n.
    bool WaitForRequests(const std::string& path, std::size_t n, int timeoutMs) const {
        return WaitFor([&] { return Requests(path).size() >= n; }, timeoutMs);
    }

private:
    std::string m_dir;
    ChildProcess m_process;
    int m_port = 0;
};

// Each entry of "fields" is a [name, value] pair; order and repeated names are kept, and a request
// without "fields" gives an empty list.
inline std::vector<std::pair<std::string, std::string>> Fields(const QJsonObject& request) {
    std::vector<std::pair<std::string, std::string>> fields;
    for (const auto& field : request["fields"].toArray()) {
        const QJsonArray pair = field.toArray();
        fields.emplace_back(pair[0].toString().toStdString(), pair[1].toString().toStdString());
    }
    return fields;
}

} // namespace corvanta::test
