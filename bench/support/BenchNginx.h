#pragma once
// nginx with one worker process and a configuration of its own, serving a folder on a free
// loopback port: the file server a user would otherwise put beside the camera.
//
// Waits: up to 10 s for it to start and 10 s more for its first answer; at the end up to 10 s for
// it to stop before it is killed, and 10 s after that.

#include "bench/support/BenchClient.h"

#include <QProcess>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <chrono>
#include <fstream>
#include <string>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace corvanta::bench {

class CBenchNginx {
public:
    explicit CBenchNginx(const std::string& root) {
        const std::string dir = m_dir.path().toStdString();
        m_port = FreeLoopbackPort();
        std::ofstream(dir + "/nginx.conf")
            << "daemon off;\nmaster_process off;\nworker_processes 1;\nerror_log " << dir << "/error.log;\n"
            << "pid " << dir << "/nginx.pid;\nevents { worker_connections 1024; }\n"
            << "http {\n  access_log off;\n  sendfile on;\n  client_body_temp_path " << dir << "/body;\n"
            << "  proxy_temp_path " << dir << "/proxy;\n  fastcgi_temp_path " << dir << "/fastcgi;\n"
            << "  uwsgi_temp_path " << dir << "/uwsgi;\n  scgi_temp_path " << dir << "/scgi;\n"
            << "  types { image/jpeg jpg; }\n"
            << "  server { listen 127.0.0.1:" << m_port << "; root " << root << "; }\n}\n";
        m_process.start("/usr/sbin/nginx", {"-p", QString::fromStdString(dir), "-c",
                                            QString::fromStdString(dir + "/nginx.conf")});
        if (!m_process.waitForStarted(10000))
            return;
        // Its answer to a request, not a bare connect.
        for (int i = 0; i < 100 && !m_ok; ++i) {
            m_ok = Exchange(m_port, "GET / HTTP/1.0\r\n\r\n").rfind("HTTP/1.1", 0) == 0;
            if (!m_ok)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    ~CBenchNginx() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }
    CBenchNginx(const CBenchNginx&) = delete;
    CBenchNginx& operator=(const CBenchNginx&) = delete;

    bool Ok() const { return m_ok; }
    int Port() const { return m_port; }

private:
    // A port of 127.0.0.1 that nothing held a moment ago; 0 when none can be had.
    static int FreeLoopbackPort() {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof at;
        int port = 0;
        if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length) == 0)
            port = ntohs(at.sin_port);
        if (fd >= 0)
            close(fd);
        return port;
    }

    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
    bool m_ok = false;
};

} // namespace corvanta::bench
