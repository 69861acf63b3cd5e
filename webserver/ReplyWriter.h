#pragma once
// CReplyWriter: the reply of one connection: the head and small replies in the reply buffer, then
// a page's output block by block and the rest of an attached file straight from the file to the
// socket (no copy through the server; a file the system cannot send that way, on a file system
// without splice, is read block by block instead), as the socket takes them. The HTTP connections'
// sockets hold at most about kMaxUnsent unsent (platform::SocketBoundUnsent), so a reader that stops
// holds little of the system's memory and costs the server little to fill, while a fast reader
// keeps its speed. The helpers write HTTP/1.1 status lines from their string ids (the request
// record keeps the id written), the server and date headers, and the no-cache headers of live
// images.

#include "common/Buffer.h"
#include "platform/WinTypes.h"

#include <cstdint>
#include <ctime>
#include <string>

class CRequest;

class CReplyWriter {
public:
    static constexpr int kFileBlock = 64 * 1024;
    // What a connection's socket holds unsent, beyond what is in flight to the peer.
    static constexpr int kMaxUnsent = 128 * 1024;

    // What a send gave.
    enum class Sent {
        Blocked, // the socket takes no more now: send again when it is writable
        Failed,  // the peer is gone (or the attached file cannot be read)
        Done,    // everything is out
    };

    explicit CReplyWriter(CRequest& request) : m_request(request) {}
    ~CReplyWriter() { CloseFile(); }
    CReplyWriter(const CReplyWriter&) = delete;
    CReplyWriter& operator=(const CReplyWriter&) = delete;

    CBuffer& GetReplyBuffer() { return m_reply; }

    void Append(const std::string& text);
    void WriteStatusLine(const std::string& status);
    // The status line of the string id, with the server and date headers.
    void BeginResponse(int id);
    // A reply of the status line and headers alone.
    void SendError(int id);
    // A JPEG named like a live image gets the no-cache headers before its type.
    void AddHeader(const std::string& name, const std::string& value);
    void AddNumberHeader(const std::string& name, std::int64_t value);
    static std::string GetNoCacheHeaders();
    void AddNoCacheHeaders();
    // The content type of the request's file by its extension, when it has one.
    void ContentTypeOf();
    // An HTTP date in any of its three forms; FALSE when the text is none.
    static BOOL ParseHttpDate(const std::string& text, std::time_t& time);

    // The reply of the request's file (already checked to be served): its head, or 304 when
    // "If-Modified-Since" says the peer has it, or 503 when it cannot be opened. TRUE when the file's
    // bytes follow the head (StartBody, then Send).
    BOOL WriteFileHead();
    // The file's first block after the head, in the reply buffer; the rest goes from the file.
    void StartBody();
    void CloseFile();
    // The 200 reply of a page's output (the request's script output, which it takes over): the head
    // in the reply buffer, the output after it block by block (the largest output a page may give
    // and its head do not both fit the buffer).
    void SendScriptOutput();

    // Sending starts at the buffer's first byte.
    void BeginSending() { m_sent = 0; }
    // Sends what the socket takes: the buffer, then the output, then the file up to the length its
    // head announced (a file that shrank meanwhile ends the reply at its end). moved: TRUE when any
    // byte went out.
    Sent Send(int fd, bool& moved);

private:
    // Reads the attached file's next bytes: their count, 0 at its end, -1 on an error.
    long ReadFile(void* into, std::size_t size);
    // Appends the file's next block (at most kFileBlock, and no more than its head announced) to
    // the reply buffer: its byte count, 0 at the file's end, -1 on an error.
    long AppendFileBlock();

    CRequest& m_request;
    CBuffer m_reply;
    int m_sent = 0;               // bytes of the reply buffer already sent
    int m_file = -1;              // the attached file
    std::int64_t m_fileLeft = 0;  // bytes of it still to send, of the length its head announced
    bool m_readFile = false;      // the system cannot send it straight: it is read and sent
    std::string m_output;         // a page's output, sent after the reply buffer
    std::size_t m_outputSent = 0; // bytes of m_output already moved to the reply buffer
};
