#pragma once
// CVoIpSocket: the camera cells' voice requests to a camera host. One HTTP request at a time over a
// QTcpSocket on the calling (GUI) thread: Request starts the connection and returns at once; the
// socket's events come back to the cell's window as its notification message (wParam: the request's
// serial, lParam: the event in the low word, an error in the high word), and OnSocketMessage acts on
// each: the request goes out once connected, the reply is read, and its length is returned when the
// host closed the connection.
//
// A new request closes the pending one (its late notifications are ignored). A request text over
// kMaxRequest characters is not sent; a reply over kMaxReply bytes is dropped (the socket closes and
// nothing further arrives). A connection that cannot be made produces no result.

#include "platform/WinTypes.h"

#include <memory>
#include <string>
#include <vector>

class QTcpSocket;

class CVoIpSocket {
public:
    static constexpr int kMaxRequest = 4095;
    static constexpr int kMaxReply = 1 << 20;
    static constexpr int kInitialCapacity = 4096;
    // Events in the low word of lParam.
    static constexpr LPARAM FD_READ = 0x01;
    static constexpr LPARAM FD_CONNECT = 0x10;
    static constexpr LPARAM FD_CLOSE = 0x20;

    CVoIpSocket();
    virtual ~CVoIpSocket();
    CVoIpSocket(const CVoIpSocket&) = delete;
    CVoIpSocket& operator=(const CVoIpSocket&) = delete;

    // kind: 0 start, 1 stop; read back with Kind() when the reply is complete.
    void Request(const std::string& host, int port, const std::string& text, HWND window, UINT message,
                 int kind);
    // The reply's length once the host closed the connection; 0 otherwise (not yet, or failed).
    int OnSocketMessage(WPARAM wParam, LPARAM lParam);
    // The reply, followed by a zero byte.
    const char* GetReply(int& length) const;
    int Kind() const { return m_kind; }

private:
    void Close();
    bool ReadAvailable();

    std::unique_ptr<QTcpSocket> m_socket;
    std::string m_request;
    std::vector<char> m_reply;
    int m_received = 0;
    int m_kind = 0;
    WPARAM m_serial = 0;
};

// The value after the first occurrence of key, up to "&", a double quote, "-" or the end, cut at 255
// bytes; false when the key is missing.
bool GetVoiceReplyValue(const std::string& text, const std::string& key, std::string& value);
