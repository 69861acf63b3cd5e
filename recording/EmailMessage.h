#pragma once
// CEmailMessage: the record of one e-mail submission, filled by its builder (the e-mail alarm, the
// settings page's sample message) and read by SendEmailMessage. Lists are joined by ";".

#include <string>

class CEmailMessage {
public:
    CEmailMessage() = default;
    // Frees the record when asked (the builder allocated it on the heap).
    void DeleteThis(bool free) {
        if (free)
            delete this;
    }

    std::string m_server;       // SMTP server, also the greeting's argument
    std::string m_authUser;     // no builder sets a user or password
    std::string m_authPassword; // empty: no authentication
    std::string m_subject;
    std::string m_body;
    std::string m_attachments; // file paths
    std::string m_to;
    std::string m_cc;
    std::string m_bcc;
    std::string m_replyTo;
    std::string m_from; // the envelope sender
};
