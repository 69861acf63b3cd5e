#pragma once
// The SMTP mail sender: one e-mail (CEmailMessage) to every address of its To, CC and BCC lists,
// one plain SMTP connection per address, always as multipart MIME (a quoted-printable text part and
// one base64 part per attached file). Runs on the caller's thread; nothing is queued or retried.
//
// Waits: per connection, the name lookup and the connect at most AlarmLimits::connectMs each, every
// send and every reply at most AlarmLimits::replyMs (recording/AlarmLimits.h).

#include "recording/EmailMessage.h"

#include "platform/WinTypes.h"

#include <string>
#include <vector>

// TRUE when every recipient's connection succeeded. With a password it first tries without any
// greeting, then greets; the greeting never sends a password in the clear (it fails instead).
// showErrors: each failed connection's text in a message box.
BOOL SendEmailMessage(const CEmailMessage& message, BOOL showErrors);
// One submission: greet runs HELO (or EHLO) after the server's welcome.
BOOL SendEmailOnce(const CEmailMessage& message, BOOL greet, BOOL showErrors);
// The MIME type of a file extension (dot included, such as ".jpg"); FALSE, and type
// "application/octet-stream", when no row of the table holds it.
BOOL ContentTypeFromExtension(const std::string& extension, std::string& type);
// Standard base64; lineBreaks: CRLF after every 76 characters.
std::string Base64Encode(const std::string& bytes, bool lineBreaks);
// The body as quoted-printable text with CRLF line ends, lines that begin with "." doubled for the
// DATA phase.
std::string EncodeMailBody(const std::string& body);

class CSmtpMailer {
public:
    using List = std::vector<std::string>;

    CSmtpMailer(std::string server, std::string authUser, std::string authPassword, std::string replyTo,
                std::string envelopeSender, std::string mailerLine, std::string separator, bool greet,
                bool showErrors);
    ~CSmtpMailer();
    CSmtpMailer(const CSmtpMailer&) = delete;
    CSmtpMailer& operator=(const CSmtpMailer&) = delete;

    // "OK" when every connection succeeded, else the first failure's text.
    std::string Send(const List& to, const std::string& subject, const std::string& body, const List& cc,
                     const List& bcc, const List& attachments);
    std::string SendToAll(const List& to, const std::string& subject, const std::string& body, const List& cc,
                          const List& bcc, const List& attachments);
    // One connection delivering the message to recipient: "OK" or the error text.
    std::string SendEmail(const std::string& recipient, const List& to, const std::string& subject,
                          const std::string& body, const List& cc, const List& attachments);
    const List& Failures() const { return m_failures; }

    static std::string AngleAddress(const std::string& address);

private:
    void Greet();
    BOOL SendAttachment(const std::string& path);
    BOOL ExpectReply(int code);
    BOOL SendBytes(const char* data, std::size_t length);
    BOOL SendText(const std::string& text) { return SendBytes(text.data(), text.size()); }
    void SendContent(const List& to, const std::string& subject, const std::string& body, const List& cc,
                     const List& attachments);
    void CloseConnection();

    bool m_greet;
    bool m_showErrors;
    List m_failures;
    std::string m_server;
    std::string m_replyTo;
    std::string m_envelopeSender;
    std::string m_authUser;
    std::string m_authPassword;
    std::string m_separator;
    int m_socket = -1;
    std::string m_mailerLine;
    std::string m_lastReply;
    // Bytes read past the end of the last reply.
    std::string m_pending;
    int m_replyMs = 0;
};
