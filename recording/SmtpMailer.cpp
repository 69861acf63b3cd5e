/*
 * Sends alarm mail over plain SMTP, opening one connection per recipient. SendEmailMessage and
 * SendEmailOnce first reject header fields that contain line breaks. They then split the semicolon
 * lists and hand them to CSmtpMailer::Send. Each address in To, CC and BCC gets a separate
 * session: connect, wait for 220, greet if asked, then MAIL FROM, RCPT TO, DATA, a multipart MIME
 * message, the terminating dot, and QUIT. Any failing step throws SmtpFailure, which becomes that
 * recipient's result text. Partial replies are kept in m_pending between ExpectReply calls within
 * a connection and are cleared when the connection closes.
 */
#include "recording/SmtpMailer.h"

#include "recording/AlarmLimits.h"

#include "platform/MessageBox.h"
#include "platform/Net.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>

namespace {

struct SmtpFailure {
    std::string text;
};

constexpr const char* kCrlf = "\r\n";
constexpr const char* kBoundary = "#BOUNDARY#";

// Splits at every semicolon and keeps empty pieces. For example, "a;;b" gives {"a", "", "b"} and
// "a;" gives {"a", ""}. An empty text gives no items, or a single empty item when keepEmpty is
// set.
CSmtpMailer::List SplitList(const std::string& text, bool keepEmpty) {
    CSmtpMailer::List list;
    if (text.empty() && !keepEmpty)
        return list;
    std::string::size_type start = 0;
    while (true) {
        auto semicolon = text.find(';', start);
        if (semicolon == std::string::npos) {
            list.push_back(text.substr(start));
            return list;
        }
        list.push_back(text.substr(start, semicolon - start));
        start = semicolon + 1;
    }
}

bool HasLineBreak(const std::string& text) {
    // The explicit length of 3 makes the NUL count as a break too, along with CR and LF.
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

const char* const kContentTypes[] = {
    "application/compress|.Z|",
    "application/octet-stream|.bin|",
    "application/pdf|.pdf|",
    "application/postscript|.ps|",
    "application/x-pn-realaudio|.ra|.ram|",
    "application/x-tar|.tar|",
    "application/zip|.zip|",
    "audio/basic|.au|.snd|",
    "audio/x-aiff|.aif|.aiff|.aifc|",
    "audio/x-wav|.wav|",
    "image/gif|.gif|",
    "image/jpeg|.jpg|.jpeg|.jpe|",
    "image/tiff|.tiff|.tif|",
    "image/x-rgb|.rgb|",
    "image/x-xbitmap|.xbm|",
    "text/html|.html|.htm|",
    "text/plain|.txt|.c|.h|.cpp|",
    "video/mpeg|.mpeg|.mpg|.mpe|",
    "video/quicktime|.qt|.mov|",
    "video/x-msvideo|.avi|",
    "video/x-sgi-movie|.movie|",
};

} // namespace

BOOL ContentTypeFromExtension(const std::string& extension, std::string& type) {
    // Each table row is a type followed by its extensions, each closed by a bar. Searching for
    // "|ext|" therefore matches only a whole extension: ".jpeg" finds "image/jpeg", but ".jp"
    // finds nothing.
    std::string key = "|" + extension + "|";
    // Only ".Z" is matched by its exact case, and every other extension is lower-cased first. So
    // ".JPG" matches ".jpg", while ".z" matches no row and falls back to the default type. An
    // empty extension searches for "||", which no row contains.
    if (key != "|.Z|")
        std::transform(key.begin(), key.end(), key.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* row : kContentTypes) {
        std::string text(row);
        if (text.find(key) != std::string::npos) {
            type = text.substr(0, text.find('|'));
            return TRUE;
        }
    }
    // A receiver takes an unknown type as opaque bytes.
    type = "application/octet-stream";
    return FALSE;
}

std::string Base64Encode(const std::string& bytes, bool lineBreaks) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // The reserve covers four characters per input triple, one CRLF per 57 input bytes, and room
    // for the padded tail.
    out.reserve(bytes.size() / 3 * 4 + bytes.size() / 57 * 2 + 8);
    std::size_t i = 0;
    std::size_t inLine = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        auto a = static_cast<unsigned char>(bytes[i]);
        auto b = static_cast<unsigned char>(bytes[i + 1]);
        auto c = static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[a >> 2];
        out += kAlphabet[((a & 3) << 4) | (b >> 4)];
        out += kAlphabet[((b & 15) << 2) | (c >> 6)];
        out += kAlphabet[c & 63];
        inLine += 3;
        // 57 input bytes become 76 output characters, so each line is 76 characters long. When the
        // length is a multiple of 57, the output ends with a CRLF.
        if (lineBreaks && inLine == 57) {
            out += kCrlf;
            inLine = 0;
        }
    }
    std::size_t left = bytes.size() - i;
    // One leftover byte gives two characters and "=="; two leftover bytes give three characters
    // and "=". For example, 4 input bytes give 8 characters, the last two being "==".
    if (left > 0) {
        auto a = static_cast<unsigned char>(bytes[i]);
        auto b = left > 1 ? static_cast<unsigned char>(bytes[i + 1]) : 0;
        out += kAlphabet[a >> 2];
        out += kAlphabet[((a & 3) << 4) | (b >> 4)];
        out += left > 1 ? kAlphabet[(b & 15) << 2] : '=';
        out += '=';
    }
    return out;
}

std::string EncodeMailBody(const std::string& body) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    std::string line;
    auto endLine = [&](bool hard) {
        // A line that begins with "." is doubled: the lone "." line ends the DATA phase.
        if (!line.empty() && line[0] == '.')
            out += '.';
        out += line;
        out += hard ? "\r\n" : "=\r\n";
        line.clear();
    };
    auto put = [&](const std::string& piece) {
        // 76 characters per line, the soft break's "=" included.
        if (line.size() + piece.size() > 75)
            endLine(false);
        line += piece;
    };
    for (std::size_t i = 0; i < body.size(); ++i) {
        auto c = static_cast<unsigned char>(body[i]);
        // A CRLF pair or a lone LF becomes a hard line break. A lone CR is not a line end, so it
        // falls through and is encoded as "=0D".
        if (c == '\n' || (c == '\r' && i + 1 < body.size() && body[i + 1] == '\n')) {
            if (c == '\r')
                ++i;
            // A blank at the end of a line would be lost in transport: encoded.
            if (!line.empty() && (line.back() == ' ' || line.back() == '\t')) {
                char last = line.back();
                line.pop_back();
                put(std::string("=") + kHex[static_cast<unsigned char>(last) >> 4] +
                    kHex[static_cast<unsigned char>(last) & 15]);
            }
            endLine(true);
            continue;
        }
        // Printable ASCII, space and tab pass through unchanged, except "=", which must itself be
        // encoded as "=3D". Every other byte becomes "=" followed by two uppercase hex digits.
        if ((c >= 33 && c <= 126 && c != '=') || c == ' ' || c == '\t')
            put(std::string(1, static_cast<char>(c)));
        else
            put(std::string("=") + kHex[c >> 4] + kHex[c & 15]);
    }
    // The last line gets the same encoding of a trailing blank. It is not followed by a line
    // break, because the caller adds the CRLF and dot that end the message.
    if (!line.empty() && (line.back() == ' ' || line.back() == '\t')) {
        char last = line.back();
        line.pop_back();
        put(std::string("=") + kHex[static_cast<unsigned char>(last) >> 4] +
            kHex[static_cast<unsigned char>(last) & 15]);
    }
    if (!line.empty()) {
        if (line[0] == '.')
            out += '.';
        out += line;
    }
    return out;
}

CSmtpMailer::CSmtpMailer(std::string server, std::string authUser, std::string authPassword,
                         std::string replyTo, std::string envelopeSender, std::string mailerLine,
                         std::string separator, bool greet, bool showErrors)
    : m_greet(greet), m_showErrors(showErrors), m_server(std::move(server)), m_replyTo(std::move(replyTo)),
      m_envelopeSender(std::move(envelopeSender)), m_authUser(std::move(authUser)),
      m_authPassword(std::move(authPassword)), m_separator(std::move(separator)),
      m_mailerLine(std::move(mailerLine)) {}

CSmtpMailer::~CSmtpMailer() {
    CloseConnection();
}

std::string CSmtpMailer::AngleAddress(const std::string& address) {
    // An address that already contains "<" is sent as it stands; any other is wrapped. For
    // example, "a@b" becomes "<a@b>", while "Name <a@b>" is unchanged.
    return address.find('<') != std::string::npos ? address : "<" + address + ">";
}

std::string CSmtpMailer::Send(const List& to, const std::string& subject, const std::string& body,
                              const List& cc, const List& bcc, const List& attachments) {
    return SendToAll(to, subject, body, cc, bcc, attachments);
}

std::string CSmtpMailer::SendToAll(const List& to, const std::string& subject, const std::string& body,
                                   const List& cc, const List& bcc, const List& attachments) {
    m_failures.clear();
    // The header recipients never change: every message names the To list and the CC list, so a
    // BCC address gets the same message without appearing in it.
    for (const List* list : {&to, &cc, &bcc}) {
        for (const std::string& recipient : *list) {
            std::string result = SendEmail(recipient, to, subject, body, cc, attachments);
            if (result != "OK")
                m_failures.push_back(result);
        }
    }
    // The answer is "OK" only when every recipient succeeded. Otherwise it is the first failure's
    // text, and every failure is kept in m_failures.
    return m_failures.empty() ? "OK" : m_failures.front();
}

void CSmtpMailer::CloseConnection() {
    if (m_socket >= 0) {
        platform::SocketShutdownBoth(m_socket);
        platform::CloseSocket(m_socket);
        m_socket = -1;
    }
    // Leftover reply bytes belong to the closed connection, so they are dropped so the next
    // session does not read them.
    m_pending.clear();
}

BOOL CSmtpMailer::SendBytes(const char* data, std::size_t length) {
    if (m_socket < 0)
        return FALSE;
    while (length > 0) {
        // A partial send advances the data and sends again. A result of zero or less fails the
        // whole call.
        long sent = platform::SocketSend(m_socket, data, length);
        if (sent <= 0)
            return FALSE;
        data += sent;
        length -= static_cast<std::size_t>(sent);
    }
    return TRUE;
}

BOOL CSmtpMailer::ExpectReply(int code) {
    // A reply may arrive in pieces (a multi-line reply often does): read until its final line, the
    // first whole line whose fourth character is a blank, within the line buffer's 4094 bytes.
    std::string reply = std::move(m_pending);
    m_pending.clear();
    std::string::size_type lineStart = 0;
    while (true) {
        std::string::size_type lf;
        while ((lf = reply.find('\n', lineStart)) != std::string::npos) {
            // A line of at least four characters with a blank as its fourth character ends the
            // reply. For example, in "250-a\r\n250 ok\r\n" the "250-" line is skipped and the "250
            // " line is final. Only the final line's code is compared.
            if (lf - lineStart >= 4 && reply[lineStart + 3] == ' ') {
                // Bytes after the final line's LF stay in m_pending for the next call. m_lastReply
                // keeps the reply for the error text.
                m_pending = reply.substr(lf + 1);
                m_lastReply = reply.substr(0, lf + 1);
                char expected[8];
                std::snprintf(expected, sizeof expected, "%03d", code);
                return reply.compare(lineStart, 3, expected) == 0 ? TRUE : FALSE;
            }
            lineStart = lf + 1;
        }
        if (reply.size() >= 4094 || m_socket < 0) {
            m_lastReply = reply;
            return FALSE;
        }
        char buffer[4094];
        // The read is limited to the space left, so the reply cannot grow past 4094 bytes. A
        // timeout or a closed socket ends the wait with FALSE.
        long got = platform::SocketReceive(m_socket, buffer, sizeof buffer - reply.size());
        if (got <= 0) {
            m_lastReply = reply;
            return FALSE;
        }
        reply.append(buffer, static_cast<std::size_t>(got));
    }
}

void CSmtpMailer::Greet() {
    // Without a password, HELO is sent and a 250 reply is enough to go on. With a password, EHLO
    // is sent first.
    if (m_authPassword.empty()) {
        if (!SendText("HELO " + m_server + kCrlf))
            throw SmtpFailure{"Error:  Failed to send Hello"};
        if (!ExpectReply(250))
            throw SmtpFailure{"Error:  Failed to Recv 250 after sending hello"};
        return;
    }
    if (!SendText("EHLO " + m_server + kCrlf))
        throw SmtpFailure{"Error:  Failed to send EHLO"};
    if (!ExpectReply(250))
        throw SmtpFailure{"Error:  Failed to Recv 250 after sending EHLO"};
    // AUTH LOGIN would carry the password as base64 over an unencrypted connection: refused before
    // any credential goes out.
    throw SmtpFailure{"Error:  Failed to send AUTH LOGIN"};
}

BOOL CSmtpMailer::SendAttachment(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    // An empty path, or a file that cannot be opened or read, gives FALSE, and SendContent then
    // fails the whole message.
    if (path.empty() || !file)
        return FALSE;
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad())
        return FALSE;
    // The name is taken after the last "/" or "\\", and the extension from its last dot, dot
    // included. For example, "C:\\a\\clip.JPG" gives the name "clip.JPG" and the extension ".JPG".
    std::string name = path.substr(path.find_last_of('/') + 1);
    name = name.substr(name.find_last_of('\\') + 1);
    auto dot = name.find_last_of('.');
    std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    std::string type;
    ContentTypeFromExtension(extension, type);
    SendText(std::string(kCrlf) + kCrlf + "--" + kBoundary + kCrlf + "Content-Type: " + type +
             "; name=" + name + kCrlf + "Content-Transfer-Encoding: base64" + kCrlf +
             "Content-Disposition: attachment; filename=" + name + kCrlf + kCrlf);
    SendText(Base64Encode(bytes, true));
    return TRUE;
}

void CSmtpMailer::SendContent(const List& to, const std::string& subject, const std::string& body,
                              const List& cc, const List& attachments) {
    char date[128] = {};
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    // The time is formatted from UTC, because gmtime_r is used.
    std::strftime(date, sizeof date, "Date: %a, %d %b %Y %H:%M:%S %Z", &utc);
    if (!SendText(std::string(date) + kCrlf))
        throw SmtpFailure{"Error:  Failed to send DATE"};
    if (!SendText(m_mailerLine))
        throw SmtpFailure{"Error:  Failed to send X-Mailer"};
    std::string line = "To: ";
    for (const std::string& address : to)
        line += address + m_separator;
    if (!SendText(line + kCrlf))
        throw SmtpFailure{"Error:  Failed to send TO_List"};
    // The From header repeats the first To address. An empty To list leaves the header empty.
    if (!SendText("From: " + (to.empty() ? std::string() : to.front()) + kCrlf))
        throw SmtpFailure{"Error:  Failed to send From"};
    if (!m_replyTo.empty() && !SendText("Reply-To: " + m_replyTo + kCrlf))
        throw SmtpFailure{"Error:  Failed to send Reply-To"};
    if (!cc.empty()) {
        line = "CC: ";
        for (const std::string& address : cc)
            line += address + m_separator;
        if (!SendText(line + kCrlf))
            throw SmtpFailure{"Error:  Failed to send CC_List"};
    }
    if (!SendText("Subject: " + subject + kCrlf))
        throw SmtpFailure{"Error:  Failed to send Subject"};
    SendText(std::string("MIME-Version: 1.0") + kCrlf + "Content-type: multipart/mixed; boundary=\"" +
             kBoundary + "\"" + kCrlf);
    // The two empty lines end the headers. The text part and each attachment then follow as parts,
    // each opened by the boundary line.
    if (!SendText(kCrlf))
        throw SmtpFailure{"Error:  Failed to send empty line needed after headers(1)"};
    if (!SendText(kCrlf))
        throw SmtpFailure{"Error:  Failed to send empty line needed after headers(2)"};
    SendText(std::string(kCrlf) + "--" + kBoundary + kCrlf + "Content-Type: text/plain; charset=ISO-8859-1" +
             kCrlf + "Content-Transfer-Encoding: quoted-printable" + kCrlf + kCrlf);
    if (!SendText(EncodeMailBody(body)))
        throw SmtpFailure{"Error:  Failed to send send message text"};
    for (const std::string& path : attachments) {
        if (!SendAttachment(path))
            throw SmtpFailure{"Error:  Failed to attachment_file_item"};
    }
    // The closing boundary has no line end of its own; SendEmail's CRLF before the lone dot
    // provides it.
    SendText(std::string(kCrlf) + "--" + kBoundary + "--");
}

std::string CSmtpMailer::SendEmail(const std::string& recipient, const List& to, const std::string& subject,
                                   const std::string& body, const List& cc, const List& attachments) {
    // Reply and connect timeouts and the port are read again for each recipient, so a change to
    // the limits applies to the next message.
    AlarmLimits limits = CurrentAlarmLimits();
    m_replyMs = limits.replyMs;
    m_lastReply.clear();
    bool open = false;
    std::string result = "OK";
    try {
        auto address = platform::ResolveIPv4(m_server, limits.connectMs);
        if (!address)
            throw SmtpFailure{"Error:  hostent *mailhost = 0"};
        m_socket = platform::TcpConnect(*address, static_cast<std::uint16_t>(limits.smtpPort),
                                        limits.connectMs, false);
        if (m_socket < 0 || !platform::SocketSetTimeouts(m_socket, m_replyMs))
            throw SmtpFailure{"Error:  connect failed"};
        platform::SocketSetNoDelay(m_socket);
        if (!ExpectReply(220))
            throw SmtpFailure{"Error:  Did not Recv 220 before hello"};
        if (m_greet)
            Greet();
        // From this point a session exists, so a failure sends RSET and QUIT before closing.
        // Before it, the socket is simply closed.
        open = true;
        if (!SendText("MAIL FROM: " + AngleAddress(m_envelopeSender) + kCrlf))
            throw SmtpFailure{"Error:  Failed to send From"};
        if (!ExpectReply(250))
            throw SmtpFailure{"Error:  Failed to Recv 250 after sending From"};
        if (!SendText("RCPT TO: " + AngleAddress(recipient) + kCrlf))
            throw SmtpFailure{"Error:  Failed to send TO"};
        if (!ExpectReply(250))
            throw SmtpFailure{"Error:  Failed to Recv 250 after sending RCPT TO"};
        if (!SendText(std::string("DATA") + kCrlf))
            throw SmtpFailure{"Error:  Failed to send DATA line"};
        if (!ExpectReply(354))
            throw SmtpFailure{"Error:  Failed to Recv 354 after sending DATA line"};
        SendContent(to, subject, body, cc, attachments);
        if (!SendText(std::string(kCrlf) + "." + kCrlf))
            throw SmtpFailure{"Error:  Failed to send message terminator"};
        if (!ExpectReply(250))
            throw SmtpFailure{"Error:  Failed to Recv 250 reply after sending message terminator"};
        // This is cleared before QUIT, so a failed QUIT is not followed by RSET.
        open = false;
        if (!SendText(std::string("QUIT") + kCrlf))
            throw SmtpFailure{"Error:  Failed to send QUIT message"};
        if (!ExpectReply(221))
            throw SmtpFailure{"Error:  Failed to Recv 221 reply after sending QUIT message"};
    } catch (const SmtpFailure& failure) {
        if (open) {
            SendText(std::string("RSET") + kCrlf);
            SendText(std::string("QUIT") + kCrlf);
        }
        if (m_showErrors)
            platform::MessageBox(0, failure.text, "", MB_OK);
        result = failure.text;
        // The failure text gets the last server reply appended, when one was read, so the log
        // shows the server's answer too.
        if (!m_lastReply.empty())
            result += "   Last Rcvd = " + m_lastReply;
    }
    // The socket is closed on success and on every failure alike.
    CloseConnection();
    return result;
}

BOOL SendEmailOnce(const CEmailMessage& message, BOOL greet, BOOL showErrors) {
    // A line break in a header field or a path would let the text add header lines or SMTP commands
    // of its own: nothing is sent.
    for (const std::string* field :
         {&message.m_server, &message.m_authUser, &message.m_subject, &message.m_attachments, &message.m_to,
          &message.m_cc, &message.m_bcc, &message.m_replyTo, &message.m_from}) {
        // The body and password are not checked: the body is quoted-printable encoded and the
        // password is never sent.
        if (HasLineBreak(*field)) {
            if (showErrors)
                platform::MessageBox(0, "Error:  Line break in a header field", "", MB_OK);
            return FALSE;
        }
    }
    CSmtpMailer mailer(message.m_server, message.m_authUser, message.m_authPassword, message.m_replyTo,
                       message.m_from, "X-Mailer: Lumivue Alarm Mailer\r\n", ", ", greet != FALSE,
                       showErrors != FALSE);
    // The To list keeps empty items. So an empty or trailing-semicolon To field still starts a
    // session for an empty recipient, while CC, BCC and attachments drop empty items.
    std::string result = mailer.Send(SplitList(message.m_to, true), message.m_subject, message.m_body,
                                     SplitList(message.m_cc, false), SplitList(message.m_bcc, false),
                                     SplitList(message.m_attachments, false));
    return result == "OK" ? TRUE : FALSE;
}

BOOL SendEmailMessage(const CEmailMessage& message, BOOL showErrors) {
    // With a password, the first attempt skips the greeting and shows no boxes. Only if it fails
    // is a second attempt made with the greeting, and its failure boxes are shown when asked.
    // Greet refuses to continue when a password is set, so that second attempt stops at its
    // greeting.
    if (message.m_authPassword.empty())
        return SendEmailOnce(message, TRUE, showErrors);
    if (SendEmailOnce(message, FALSE, FALSE))
        return TRUE;
    return SendEmailOnce(message, TRUE, showErrors);
}
