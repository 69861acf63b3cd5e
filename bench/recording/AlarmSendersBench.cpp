// The mail sender against a plain socket that carries the same bytes to the same kind of sink, for a
// mail with three 50 KB JPEG attachments; and the filling of a 1 MB page template against a plain
// file copy.
#include "bench/support/BenchRatio.h"
#include "recording/FTPThread.h"
#include "recording/SmtpMailer.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <arpa/inet.h>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// A loopback server that answers SMTP (or, raw, only reads until the peer closes).
class Sink {
public:
    // The port is left as 0 in the zeroed address, so the kernel picks a free loopback port, and
    // getsockname reads it back. The server thread starts last, once m_port is set.
    explicit Sink(bool raw) : m_raw(raw) {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(m_listen, 16);
        socklen_t length = sizeof address;
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    // The order matters: m_stop is set, and then shutting down the listening socket makes a
    // blocked accept fail, so Serve returns and join can finish.
    ~Sink() {
        m_stop = true;
        shutdown(m_listen, SHUT_RDWR);
        close(m_listen);
        m_thread.join();
    }
    int Port() const { return m_port; }

private:
    // Connections are served one at a time, in order, and the loop ends at the first failed
    // accept.
    void Serve() {
        while (!m_stop) {
            int fd = accept(m_listen, nullptr, nullptr);
            if (fd < 0)
                return;
            int one = 1;
            // TCP_NODELAY sends the short replies at once instead of holding them back to join
            // later writes.
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            m_raw ? Drain(fd) : Talk(fd);
            close(fd);
        }
    }
    // Drain reads until the peer shuts down its side or an error occurs, then writes "ok". The
    // client waits for those two bytes, so its timing covers the whole transfer.
    static void Drain(int fd) {
        char buffer[65536];
        while (read(fd, buffer, sizeof buffer) > 0) {
        }
        [[maybe_unused]] ssize_t ignored = write(fd, "ok", 2);
    }
    static void Say(int fd, const char* text) {
        [[maybe_unused]] ssize_t ignored = write(fd, text, strlen(text));
    }
    // Talk answers the greeting and then every CRLF-ended line with 250, except DATA, which gets
    // 354 and switches to data mode, and QUIT, which gets 221 and ends the session.
    static void Talk(int fd) {
        Say(fd, "220 sink\r\n");
        std::string pending;
        bool data = false;
        char buffer[65536];
        while (true) {
            ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0)
                return;
            // Bytes build up across reads, because a command line or the end-of-data mark may
            // arrive split over two reads.
            pending.append(buffer, static_cast<std::size_t>(n));
            while (true) {
                if (data) {
                    auto end = pending.find("\r\n.\r\n");
                    if (end == std::string::npos)
                        break;
                    // end + 5 removes the message together with the five-byte "\r\n.\r\n" mark.
                    pending.erase(0, end + 5);
                    data = false;
                    Say(fd, "250 queued\r\n");
                    continue;
                }
                auto end = pending.find("\r\n");
                if (end == std::string::npos)
                    break;
                std::string line = pending.substr(0, end);
                pending.erase(0, end + 2);
                if (line == "DATA") {
                    data = true;
                    Say(fd, "354 go\r\n");
                } else if (line == "QUIT") {
                    Say(fd, "221 bye\r\n");
                    return;
                } else {
                    Say(fd, "250 ok\r\n");
                }
            }
        }
    }

    bool m_raw;
    int m_listen = -1;
    int m_port = 0;
    // The flag is atomic because the destructor sets it on the caller's thread while Serve reads
    // it on the server thread.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Three files of 51,200 bytes each give bytes = 153,600, and their paths are joined as "a;b;c".
struct Attachments {
    Attachments() {
        std::string list;
        for (int i = 0; i < 3; ++i) {
            std::string path = dir.path().toStdString() + "/snap" + std::to_string(i) + ".jpg";
            std::ofstream file(path, std::ios::binary);
            for (int b = 0; b < 50 * 1024; ++b)
                file.put(static_cast<char>(b * 31 + i));
            list += (list.empty() ? "" : ";") + path;
            bytes += 50 * 1024;
        }
        paths = list;
    }
    QTemporaryDir dir;
    std::string paths;
    std::size_t bytes = 0;
};

void BM_MailThreeJpegs(benchmark::State& state) {
    Attachments files;
    Sink sink(false);
    // The sink's port goes into the environment, overwriting any earlier value because the last
    // argument is 1.
    setenv("CORVANTA_SMTP_PORT", std::to_string(sink.Port()).c_str(), 1);
    CEmailMessage message;
    message.m_server = "127.0.0.1";
    message.m_to = "guard@example.org";
    message.m_from = message.m_to;
    message.m_subject = "Motion";
    message.m_body = "Seen.";
    message.m_attachments = files.paths;
    for (auto _ : state)
        benchmark::DoNotOptimize(SendEmailMessage(message, FALSE));
}

void BM_PlainSocketSameBytes(benchmark::State& state) {
    Attachments files;
    Sink sink(true);
    // What goes over the wire: the three files in base64 and the headers around them.
    const std::string bytes(files.bytes * 4 / 3 + files.bytes / 57 * 2 + 1200, 'A');
    for (auto _ : state) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(sink.Port()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        // write may take fewer bytes than offered, so the loop resends the rest until everything
        // is sent or a write fails.
        for (std::size_t done = 0; done < bytes.size();) {
            ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        // Shutting down the write side lets the sink's read loop end; reading its two-byte answer
        // then waits for the sink to finish.
        shutdown(fd, SHUT_WR);
        char answer[2];
        benchmark::DoNotOptimize(read(fd, answer, 2));
        close(fd);
    }
}

struct Template {
    Template() {
        source = dir.path().toStdString() + "/page.htm";
        copy = dir.path().toStdString() + "/copy.htm";
        std::ofstream file(source, std::ios::binary);
        std::string line =
            "<p>camera at __IP_:__PN_ see __VU_ and __JU_ ____ plain_text_with_underscores</p>\n";
        // Lines are added until the file reaches 1,048,576 bytes, so the last line can take it
        // slightly past 1 MB.
        while (static_cast<std::size_t>(file.tellp()) < 1024 * 1024)
            file << line;
    }
    QTemporaryDir dir;
    std::string source, copy;
};

void BM_FillTemplate1MB(benchmark::State& state) {
    Template page;
    CFTPThread job;
    job.SetAddressMarkers("192.168.1.20", 8080);
    job.SetTemplateValues("http://cam/view", "http://cam/control", "K9", "http://cam/live.jpg");
    for (auto _ : state)
        benchmark::DoNotOptimize(job.FillTemplate(page.source, page.copy));
}

// The copy overwrites the same target on each run, just as FillTemplate writes the same copy path.
void BM_CopyFile1MB(benchmark::State& state) {
    Template page;
    for (auto _ : state)
        benchmark::DoNotOptimize(std::filesystem::copy_file(
            page.source, page.copy, std::filesystem::copy_options::overwrite_existing));
}

} // namespace

BENCHMARK(BM_MailThreeJpegs);
BENCHMARK(BM_PlainSocketSameBytes);
BENCHMARK(BM_FillTemplate1MB);
BENCHMARK(BM_CopyFile1MB);
CORVANTA_BENCH_RATIO(BM_MailThreeJpegs, BM_PlainSocketSameBytes);
CORVANTA_BENCH_RATIO(BM_FillTemplate1MB, BM_CopyFile1MB);
