#pragma once
// camera-host starting lumivue (or a bare stand-in) for the camera benchmarks, the head service
// the camera registers with, and what /proc says of a process (context switches, CPU, resident size).

#include "bench/support/BenchProgram.h"
#include "bench/support/BenchScene.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>

namespace corvanta::bench {

// Ends a child: terminated first, then killed; at most 40 s.
inline void End(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(10000);
    }
}

// The head service the camera registers with, for one case; waits up to 30 s for it.
class HeadService {
public:
    HeadService() {
        m_process.start(QString::fromStdString(ProgramFolder() + "/tiltrax-service"), QStringList());
        m_ok = m_process.waitForStarted(10000);
        while (m_ok && m_process.readLine().trimmed() != "ready")
            m_ok = m_process.canReadLine() || m_process.waitForReadyRead(20000);
    }
    ~HeadService() {
        QProcess stop;
        stop.setStandardOutputFile(QProcess::nullDevice());
        stop.start(QString::fromStdString(ProgramFolder() + "/tiltrax-service"), {"ctl", "stop"});
        stop.waitForFinished(30000);
        End(m_process);
    }
    bool Ok() const { return m_ok; }

private:
    QProcess m_process;
    bool m_ok = false;
};

// camera-host for cam1 and what it printed. bare: a copy of camera-host in a folder of its own, with
// a "lumivue" beside it that only sleeps.
class Host {
public:
    explicit Host(bool bare) : m_bare(bare) {
        std::string folder = ProgramFolder();
        if (bare) {
            folder = m_folder.path().toStdString();
            std::filesystem::copy_file(ProgramFolder() + "/camera-host", folder + "/camera-host");
            std::ofstream(folder + "/lumivue") << "#!/bin/sh\nexec sleep 600\n";
            std::filesystem::permissions(folder + "/lumivue", std::filesystem::perms::owner_all);
        }
        qputenv("CORVANTA_MESSAGEBOX_LOG",
                QByteArray::fromStdString(m_folder.path().toStdString() + "/boxes.log"));
        m_started = std::chrono::steady_clock::now();
        m_process.start(QString::fromStdString(folder + "/camera-host"), {"cam1"});
        m_process.waitForStarted(10000);
    }
    ~Host() {
        if (m_bare && m_cameraPid > 0)
            kill(static_cast<pid_t>(m_cameraPid), SIGKILL); // the stand-in does not watch its parent
        // The camera ends by itself when its cell goes; the host waits for it (bounded).
        End(m_process);
    }

    // Reads the host's lines until done() holds or `seconds` passed; false then.
    template <class Done> bool ReadUntil(Done done, int seconds) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= until || m_process.state() == QProcess::NotRunning)
                return false;
            if (!m_process.canReadLine() && !m_process.waitForReadyRead(20))
                continue;
            while (m_process.canReadLine()) {
                const std::string line = m_process.readLine().trimmed().toStdString();
                unsigned native = 0;
                int id = 0, pid = 0;
                if (std::sscanf(line.c_str(), "host window %d native %u", &id, &native) == 2)
                    m_native = native;
                else if (std::sscanf(line.c_str(), "started lumivue pid %d", &pid) == 1)
                    m_cameraPid = pid;
                else if (std::sscanf(line.c_str(), "embedded %u", &native) == 1)
                    m_embedded = native;
                else if (line.rfind("record code 3 ", 0) == 0)
                    m_listening = true;
            }
        }
        return true;
    }

    qint64 HostPid() const { return m_process.processId(); }
    qint64 CameraPid() const { return m_cameraPid; }
    unsigned Native() const { return m_native; }
    unsigned Embedded() const { return m_embedded; }
    bool Listening() const { return m_listening; }
    double SecondsSinceStart() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_started).count();
    }

private:
    bool m_bare;
    QTemporaryDir m_folder;
    QProcess m_process;
    std::chrono::steady_clock::time_point m_started;
    qint64 m_cameraPid = 0;
    unsigned m_native = 0;
    unsigned m_embedded = 0;
    bool m_listening = false;
};

// What /proc says of a process: context switches of all its threads, CPU seconds, resident kB.
struct Sample {
    double switches = 0;
    // Of these, the voluntary ones: a thread went to sleep and was woken (the others are preemptions,
    // which grow with the machine's load).
    double voluntary = 0;
    double cpuSeconds = 0;
    double rssKb = 0;
};

inline double StatusField(const std::string& path, const std::string& field) {
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field, 0) == 0)
            return std::atof(line.c_str() + field.size());
    return 0;
}

inline Sample Measure(qint64 pid) {
    Sample sample;
    const std::string proc = "/proc/" + std::to_string(pid);
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(proc + "/task", error)) {
        const std::string status = task.path().string() + "/status";
        const double voluntary = StatusField(status, "voluntary_ctxt_switches:");
        sample.voluntary += voluntary;
        sample.switches += voluntary + StatusField(status, "nonvoluntary_ctxt_switches:");
    }
    sample.rssKb = StatusField(proc + "/status", "VmRSS:");
    sample.cpuSeconds = ProcessCpuSeconds(pid);
    return sample;
}

} // namespace corvanta::bench
