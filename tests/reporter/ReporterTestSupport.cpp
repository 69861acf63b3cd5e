/*
 * Helpers for the reporter tests. WaitFor polls a condition while running Qt events. MakerWeb
 * starts a Python fixture as a child process, reads its ports, CA file and key from its output
 * until "ready", writes its replies to script.json, and reads the events it logs from
 * requests.jsonl. The remaining functions write the registry settings, list the temporary folder,
 * read and write files, and read ZIP archives through libzip.
 */
#include "tests/reporter/ReporterTestSupport.h"

#include "platform/Registry.h"
#include "reporter/TempFiles.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTimer>

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace corvanta::test {

bool WaitFor(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        // The clock is checked only after the condition fails, so a condition already true returns
        // true even with a timeout of 0, and a wait can run past timeoutMs by one slice plus the
        // time of one check.
        if (timer.elapsed() > timeoutMs)
            return false;
        // Runs the events as they come for a few milliseconds, then looks again (files written by
        // other processes send no event).
        QEventLoop loop;
        // The single-shot timer quits the local loop after 5 ms, and exec processes the events
        // that arrive until then.
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

std::string FixturePath(const std::string& relative) {
    return std::string(CORVANTA_FIXTURES_DIR) + "/" + relative;
}

MakerWeb::MakerWeb() {
    m_dir = DataRoot() + "/maker-web";
    // The result is ignored, so a directory left from an earlier run is reused.
    mkdir(m_dir.c_str(), 0700);
    // Uses /usr/bin/python3 when it is executable, and otherwise passes the bare name to Start.
    std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    if (!m_process.Start({python, FixturePath("maker-web/maker_web.py"), m_dir})) {
        ADD_FAILURE() << "cannot start the maker's web services fixture";
        return;
    }
    // Each ReadLine waits up to 30 s. The loop ends at "ready" or when no line comes. For example,
    // "http 40123" gives substr(5) = "40123", so the port is 40123. Lines with other prefixes are
    // ignored.
    while (auto line = m_process.ReadLine(std::chrono::seconds(30))) {
        if (line->rfind("http ", 0) == 0)
            m_httpPort = std::stoi(line->substr(5));
        else if (line->rfind("https ", 0) == 0)
            m_httpsPort = std::stoi(line->substr(6));
        else if (line->rfind("https-wrong-host ", 0) == 0)
            m_wrongHostPort = std::stoi(line->substr(17));
        else if (line->rfind("signing-key ", 0) == 0)
            m_signingKey = line->substr(12);
        else if (line->rfind("ca ", 0) == 0)
            m_caFile = line->substr(3);
        else if (*line == "ready")
            break;
    }
    // Only the plain and TLS ports count as started. The wrong-host port, the key and the CA file
    // are not checked.
    if (!Started())
        ADD_FAILURE() << "the maker's web services fixture did not start";
}

MakerWeb::~MakerWeb() {
    // Asks the fixture to stop and then waits up to 10 s for it to exit.
    m_process.Kill(SIGTERM);
    m_process.Wait(std::chrono::seconds(10));
}

void MakerWeb::Script(const QJsonObject& script) {
    // Written whole under another name and renamed, so the fixture never reads half of it.
    std::string path = m_dir + "/script.json";
    WriteFile(path + ".new", QJsonDocument(script).toJson().toStdString());
    // rename replaces script.json in a single step, so a reader sees either the old script or the
    // new one.
    std::rename((path + ".new").c_str(), path.c_str());
}

QJsonObject MakerWeb::Reply(const std::string& body, int status) {
    return QJsonObject{{"status", status}, {"body", QString::fromStdString(body)}};
}

QJsonObject MakerWeb::Mode(const std::string& mode) {
    return QJsonObject{{"mode", QString::fromStdString(mode)}};
}

std::vector<QJsonObject> MakerWeb::Events() const {
    std::vector<QJsonObject> events;
    // A missing log reads as empty and gives no events. A line that does not parse as a JSON
    // object, such as a half-written last line, is skipped.
    std::istringstream lines(ReadFile(m_dir + "/requests.jsonl"));
    for (std::string line; std::getline(lines, line);) {
        QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line));
        if (doc.isObject())
            events.push_back(doc.object());
    }
    return events;
}

std::vector<QJsonObject> MakerWeb::Requests(const std::string& path) const {
    std::vector<QJsonObject> requests;
    for (const auto& event : Events())
        if (event["event"].toString() == "request" && event["path"].toString().toStdString() == path)
            requests.push_back(event);
    return requests;
}

bool MakerWeb::WaitForRequests(const std::string& path, std::size_t n, int timeoutMs) const {
    // n counts every matching request logged since the fixture started, not just those after this
    // call. Each poll reads the whole log again.
    return WaitFor([&] { return Requests(path).size() >= n; }, timeoutMs);
}

bool MakerWeb::WaitForEvent(const std::string& event, int timeoutMs) const {
    return WaitFor(
        [&] {
            for (const auto& e : Events())
                if (e["event"].toString().toStdString() == event)
                    return true;
            return false;
        },
        timeoutMs);
}

std::vector<std::pair<std::string, std::string>> Fields(const QJsonObject& request) {
    std::vector<std::pair<std::string, std::string>> fields;
    for (const auto& field : request["fields"].toArray()) {
        QJsonArray pair = field.toArray();
        // Each field is a two-element array, with the name first and the value second.
        fields.emplace_back(pair[0].toString().toStdString(), pair[1].toString().toStdString());
    }
    return fields;
}

void SetMakerSite(const std::string& url, DWORD connectMs, DWORD checkMs, DWORD uploadMs) {
    platform::CRegKey key;
    // ASSERT_EQ returns from this void function on failure, so no value is written.
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Software\\Corvanta\\Notifex"), ERROR_SUCCESS);
    // The terminating NUL is part of the REG_SZ data. For example, a url of 8 characters is stored
    // as 9 bytes.
    std::string text = url + '\0';
    key.SetValue("MakerUrl", REG_SZ, text.data(), text.size());
    const std::pair<const char*, DWORD> values[] = {
        {"ConnectTimeout", connectMs}, {"CheckTimeout", checkMs}, {"UploadTimeout", uploadMs}};
    for (const auto& [name, value] : values)
        if (value)
            key.SetValue(name, REG_DWORD, &value, 4);
}

std::vector<std::string> TempFolderNames() {
    std::vector<std::string> names;
    std::string folder = ReportTempFolder();
    // A folder that cannot be opened gives an empty list.
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(dir);
    }
    // readdir gives no set order, so the names are sorted to make comparisons stable.
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    // A file that cannot be opened reads as an empty string.
    all << in.rdbuf();
    return all.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    // The temporary stream truncates the file and closes it at the end of the statement.
    std::ofstream(path, std::ios::binary) << bytes;
}

bool FileExists(const std::string& path) {
    struct stat st {};
    // lstat does not follow links, so a link counts as existing even when its target is missing.
    return lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> ZipEntries(const std::string& path) {
    std::vector<std::string> names;
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!archive)
        return names;
    // An archive that cannot be opened returns the empty list above.
    zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i)
        names.emplace_back(zip_get_name(archive, static_cast<zip_uint64_t>(i), 0));
    zip_close(archive);
    return names;
}

std::string ZipEntry(const std::string& path, const std::string& name) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!archive)
        return {};
    std::string bytes;
    // A missing entry gives an empty string, the same result as an empty entry.
    if (zip_file_t* file = zip_fopen(archive, name.c_str(), 0)) {
        char block[4096];
        zip_int64_t n;
        // Reads 4096-byte blocks until zip_fread returns 0 at the end or a negative value on
        // error.
        while ((n = zip_fread(file, block, sizeof block)) > 0)
            bytes.append(block, static_cast<std::size_t>(n));
        zip_fclose(file);
    }
    zip_close(archive);
    return bytes;
}

} // namespace corvanta::test
