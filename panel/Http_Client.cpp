#include "panel/Http_Client.h"

#include "platform/Net.h"

#include <QString>
#include <QSysInfo>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <strings.h>

namespace {

// Spare bytes beyond the capacity keep the zero after a reply that fills the buffer exactly.
constexpr int kSpare = 10;
constexpr int kReadSize = 1024;

// A reply whose head announces a body length ("Content-Length", any case) that the bytes after the
// head fall short of: the host closed before the whole reply came. A reply without a whole head or
// without a length in it ends at the close, as HTTP/1.0 allows.
bool CutShort(const char* reply, int length) {
    const std::string_view text(reply, static_cast<std::size_t>(length));
    const std::size_t headEnd = text.find("\r\n\r\n");
    if (headEnd == std::string_view::npos)
        return false;
    const std::size_t body = static_cast<std::size_t>(length) - (headEnd + 4);
    constexpr std::string_view kName = "content-length:";
    for (std::size_t at = text.find("\r\n"); at < headEnd; at = text.find("\r\n", at + 2)) {
        const std::string_view line = text.substr(at + 2, text.find("\r\n", at + 2) - (at + 2));
        if (line.size() < kName.size() || strncasecmp(line.data(), kName.data(), kName.size()) != 0)
            continue;
        std::size_t i = kName.size();
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        const std::size_t digits = i;
        std::size_t announced = 0;
        // Past the largest reply kept, any length is more than came.
        for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
            announced = std::min<std::size_t>(announced * 10 + static_cast<std::size_t>(line[i] - '0'),
                                              static_cast<std::size_t>(CHttp_Client::kMaxReply) + 1);
        return i > digits && body < announced;
    }
    return false;
}

} // namespace

CHttp_Client::CHttp_Client() : m_reply(kInitialCapacity + kSpare, 0) {}

CHttp_Client::~CHttp_Client() = default;

std::string CHttp_Client::GetRequestText(const std::string& path) {
    return "GET /" + path + " HTTP/1.0\r\n\r\n";
}

std::string CHttp_Client::PostRequestText(const std::string& path, const std::string& body) {
    std::string text = "POST " + path + " HTTP/1.0\r\n";
    text += "User-Agent: Quoview/1.0\r\n";
    text += "Accept: www/source; text/html; image/gif; */*\r\n";
    text += "Content-type:application/x-www-form-urlencoded\r\n";
    text += "Content-length: " + std::to_string(body.size()) + "\r\n\r\n";
    text += body;
    text += "\r\n";
    return text;
}

int CHttp_Client::Get(const std::string& host, int port, const std::string& path, int* error) {
    return Request(host, port, GetRequestText(path), error);
}

int CHttp_Client::Post(const std::string& host, int port, const std::string& path, const std::string& body,
                       int* error) {
    return Request(host, port, PostRequestText(path, body), error);
}

void CHttp_Client::Stop() {
    std::lock_guard lock(m_socketMutex);
    m_stopped = true;
    if (m_socket >= 0)
        platform::SocketShutdownBoth(m_socket);
}

int CHttp_Client::Request(const std::string& host, int port, const std::string& request, int* error) {
    int ignored = 0;
    if (!error)
        error = &ignored;
    *error = 0;
    // A port beyond 16 bits would wrap to another port: such a port is as closed as a refused one.
    if (port < 1 || port > 65535) {
        *error = kErrorConnect;
        return 0;
    }
    {
        std::lock_guard lock(m_socketMutex);
        if (m_stopped) {
            *error = kErrorConnect;
            return 0;
        }
    }
    const auto address = platform::ResolveIPv4(host.c_str(), kTimeoutMs);
    if (!address) {
        *error = kErrorLookup;
        return 0;
    }
    const int fd = platform::TcpConnect(*address, static_cast<std::uint16_t>(port), kTimeoutMs, false);
    if (fd < 0) {
        *error = kErrorConnect;
        return 0;
    }
    {
        std::lock_guard lock(m_socketMutex);
        if (m_stopped) {
            platform::CloseSocket(fd);
            *error = kErrorConnect;
            return 0;
        }
        m_socket = fd;
    }
    int total = 0;
    if (!platform::SocketSetTimeouts(fd, kTimeoutMs)) {
        *error = kErrorSocket;
    } else {
        std::size_t sent = 0;
        while (sent < request.size()) {
            const long n = platform::SocketSend(fd, request.data() + sent, request.size() - sent);
            if (n == 0)
                break;
            if (n < 0) {
                *error = kErrorSend;
                break;
            }
            sent += static_cast<std::size_t>(n);
        }
        if (!*error)
            total = Receive(fd, error);
    }
    std::lock_guard lock(m_socketMutex);
    m_socket = -1;
    platform::CloseSocket(fd);
    return *error ? 0 : total;
}

int CHttp_Client::Receive(int fd, int* error) {
    // The reply goes straight into the buffer while it has room, in reads as large as that room.
    // Only a read at a full buffer takes a chunk of at most kReadSize bytes, and the buffer grows
    // by the rule it always did: to twice the total with that read. Every end leaves the bytes
    // kept followed by a zero, so the buffer is not cleared first.
    int total = 0;
    const auto end = [&](int result) {
        m_reply[static_cast<std::size_t>(total)] = '\0';
        return result;
    };
    for (;;) {
        const int room = m_capacity - total;
        char chunk[kReadSize];
        char* into = room > 0 ? m_reply.data() + total : chunk;
        const long n =
            platform::SocketReceive(fd, into, room > 0 ? static_cast<std::size_t>(room) : sizeof chunk);
        if (n == 0) {
            // The host's close ends the reply; Stop's shutdown only cuts it short, and so does a
            // close before the length the head announced: a reply cut short is no reply.
            std::lock_guard lock(m_socketMutex);
            if (m_stopped)
                return end(0);
            if (CutShort(m_reply.data(), total)) {
                *error = kErrorCutShort;
                return end(0);
            }
            return end(total);
        }
        if (n < 0)
            return end(0); // a receive error (or time-out) records no code
        const int read = static_cast<int>(n);
        if (total + read > kMaxReply) {
            *error = kErrorTooLong;
            return end(0);
        }
        if (room <= 0) {
            const int capacity = 2 * (total + read);
            std::vector<char> grown;
            try {
                grown.resize(static_cast<std::size_t>(capacity) + kSpare);
            } catch (const std::bad_alloc&) {
                *error = kErrorMemory;
                return end(0);
            }
            std::memcpy(grown.data(), m_reply.data(), static_cast<std::size_t>(total));
            std::memcpy(grown.data() + total, chunk, static_cast<std::size_t>(read));
            m_reply.swap(grown);
            m_capacity = capacity;
        }
        total += read;
    }
}

char* CHttp_Client::GetBody(char* reply, int replyLength, int* bodyLength) {
    char* separator = std::strstr(reply, "\r\n\r\n");
    if (!separator) {
        *bodyLength = replyLength;
        return reply;
    }
    *separator = '\0';
    const int headerLength = static_cast<int>(separator - reply) + 4;
    *bodyLength = replyLength - headerLength;
    return separator + 4;
}

int GetReplyValue(const char* text, const char* key, char* value, std::size_t valueSize) {
    const char* found = std::strstr(text, key);
    if (!found || valueSize == 0)
        return 0;
    const char* start = found + std::strlen(key);
    const std::size_t length = std::strcspn(start, "&\"-");
    if (length >= valueSize)
        return 0;
    std::memcpy(value, start, length);
    value[length] = '\0';
    return 1;
}

bool IsLocalAddress(const std::string& host) {
    if (host.find("127.0.0.") != std::string::npos)
        return true;
    const std::string name = QSysInfo::machineHostName().left(128).toStdString();
    if (name.empty())
        return false;
    std::vector<std::uint32_t> addresses;
    if (const auto address = platform::ResolveIPv4(name, CHttp_Client::kTimeoutMs))
        addresses.push_back(*address);
    else
        return false;
    // The machine's name may resolve to loopback only; its interfaces name it too.
    std::vector<std::uint32_t> interfaces;
    if (platform::GetIpAddrTable(interfaces))
        addresses.insert(addresses.end(), interfaces.begin(), interfaces.end());
    if (addresses.size() > 10)
        addresses.resize(10);
    for (const std::uint32_t address : addresses) {
        if (platform::DottedIPv4(address).find(host) != std::string::npos)
            return true;
    }
    return false;
}
