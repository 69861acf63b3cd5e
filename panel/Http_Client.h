#pragma once
// The panel's small blocking HTTP/1.0 client: one TCP connection per request, the reply read until
// the host closes. A host that closes before the body length its reply's head announced gave no
// reply (error kErrorCutShort). Used from worker threads and from handlers that may block.
//
// Waits: the name lookup and the connect each give up after 10 s; every send and every receive
// after 10 s. Stop() shuts the running request's socket from another thread, so an owner that goes
// away never waits on a silent host.

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

class CHttp_Client {
public:
    // Error codes of Request (0: none recorded, also after a receive error).
    enum {
        kErrorSocket = 1,
        kErrorLookup = 2,
        kErrorConnect = 3,
        kErrorSend = 4,
        kErrorMemory = 7,
        kErrorTooLong = 8,
        kErrorCutShort = 9, // the host closed before the body length its reply's head announced
    };
    static constexpr int kInitialCapacity = 4096;
    // A reply beyond this is dropped: the buffer would otherwise grow with whatever a host sends.
    static constexpr int kMaxReply = 1 << 20;
    static constexpr int kTimeoutMs = 10000;

    CHttp_Client();
    virtual ~CHttp_Client();
    CHttp_Client(const CHttp_Client&) = delete;
    CHttp_Client& operator=(const CHttp_Client&) = delete;

    // Sends the request text as is and reads the reply into the reply buffer. The byte count of
    // the reply, 0 on any failure (then *error tells why). Only ports 1 to 65535 are dialled.
    int Request(const std::string& host, int port, const std::string& request, int* error);
    int Get(const std::string& host, int port, const std::string& path, int* error);
    int Post(const std::string& host, int port, const std::string& path, const std::string& body, int* error);

    // The body inside a reply; the first byte of the empty line becomes a zero, ending the header.
    static char* GetBody(char* reply, int replyLength, int* bodyLength);

    // The last reply, followed by at least one zero byte.
    char* GetReply() { return m_reply.data(); }
    int GetCapacity() const { return m_capacity; }

    // Shuts the running request's socket and fails it (also with part of its reply read) and every
    // later request at once.
    void Stop();

    static std::string GetRequestText(const std::string& path);
    static std::string PostRequestText(const std::string& path, const std::string& body);

private:
    int Receive(int fd, int* error);

    std::vector<char> m_reply;
    int m_capacity = kInitialCapacity;
    std::mutex m_socketMutex; // guards m_socket and m_stopped against Stop()
    int m_socket = -1;
    bool m_stopped = false;
};

// Copies the value after the first occurrence of key, up to "&", a double quote, "-" or the end, into
// value (valueSize bytes with its zero). 1 when found; 0 when missing or too long for the buffer
// (a cut value would be a wrong credential), value then untouched.
int GetReplyValue(const char* text, const char* key, char* value, std::size_t valueSize);

// TRUE when the host text occurs within one of this machine's addresses (a substring test, so
// "192.168.1.5" also names 192.168.1.50), or contains "127.0.0.".
bool IsLocalAddress(const std::string& host);
