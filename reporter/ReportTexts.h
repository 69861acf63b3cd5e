#pragma once
// The HTML texts of the reporter's boxes. Every piece of outside text in them (a server's reply,
// a product, version, description or download address from the update service, the kit's error
// text, the configured support address) is escaped, so a server can neither add markup nor links.

#include "reporter/UpdateCheckReply.h"

#include <string>
#include <string_view>

// &, <, >, " and ' as entities.
std::string EscapeHtml(std::string_view text);

// The kit's error, as the boxes quote it.
std::string HttpClientErrorText(int number, const std::string& text);

// "Communication Error" (caption "Error"): line 175 while the upload is prepared, 319 during a step,
// 132 in the update check.
std::string CommunicationErrorText(const std::string& clientError, int line, const std::string& supportUrl);
// "Invalid Response" with the server's reply.
std::string InvalidResponseText(const std::string& reply, const std::string& supportUrl);
// The "Missing Information" question.
extern const char* const kMissingInformationText;
// The update details; downloadUrl receives the first update's address ("" when none is shown).
std::string UpdateDetailsText(const UpdateCheckReply& reply, std::string& downloadUrl);

// The report dialog's banner for an application and event type: "%s has encountered a problem and
// needs to close.   We are sorry for the inconvenience." for type 0, a blank for types 2 to 6, ""
// for the others.
std::string BannerText(const std::string& application, int eventType);
