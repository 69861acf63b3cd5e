/*
 * Builds the HTML fragments the reporter's dialogs show: error pages, the contact-information
 * prompt, the update offer and the banner. Outside text, such as server replies, client errors,
 * URLs and update fields, passes through EscapeHtml before it is inserted, while the fixed markup
 * is written as literals.
 */
#include "reporter/ReportTexts.h"

namespace {

// The URL is escaped because it sits inside a single-quoted href, where a bare quote would end the
// attribute; escaping ' as &#39; keeps it inside.
std::string SupportLink(const std::string& supportUrl) {
    return "<a href='" + EscapeHtml(supportUrl) + "'>click here to contact Support</a>.";
}

// The download arrow shown as the link in the update details.
const char* const kDownloadIcon =
    "<img src=':/qt-project.org/styles/commonstyle/images/down-32.png' width=32 height=32>";

} // namespace

// Replaces the five characters that carry meaning in HTML and copies every other byte, so a<b &
// 'c' becomes a&lt;b &amp; &#39;c&#39;.
std::string EscapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Not escaped here: CommunicationErrorText escapes the client error text it is given.
std::string HttpClientErrorText(int number, const std::string& text) {
    return "HTTP Client Error " + std::to_string(number) + " (" + text + ")";
}

std::string CommunicationErrorText(const std::string& clientError, int line, const std::string& supportUrl) {
    return "<h3><font color=red>Communication Error</font></h3><br><hr><br>An eror occurred while "
           "communicating with the report server:<br><br> <i>" +
           EscapeHtml(clientError) + " (line " + std::to_string(line) +
           ")</i><br><br>Please make sure your Internet connection is enabled, you firewall allows<br>this "
           "application to connect to the Internet on port 80 and try again.<br><br>If the error persists, " +
           SupportLink(supportUrl);
}

std::string InvalidResponseText(const std::string& reply, const std::string& supportUrl) {
    return "<h3><font color=red>Invalid Response</font></h3><br><hr><br>The report server responded with an "
           "unexpected message:<br><br><i>" +
           EscapeHtml(reply) + "</i><br><br>Please try again and if the error persists, " +
           SupportLink(supportUrl);
}

const char* const kMissingInformationText =
    "<h3><font color=blue>You have not completely filled out the contact "
    "information.</font></h3><br><hr><br><br>"
    "While the contact information is <i>optional</i>, it is recommended that you go back<br>and fill it "
    "out, "
    "so we can get back to you with the investigation results. If you decide not to<br>enter an e-mail, "
    "<i>we'll have no way of notifying you</i> of the problem status.<br><br><b>NOTE:</b> <i>Any information "
    "you send us is treated as confidential and will never be shared<br>with any third parties.</i><br><br>"
    "Do you wish to proceed without filling out contact information?";

// The first update gets the table with the download icon as its link and sets downloadUrl, and
// later ones add only version and description lines. With no updates only the heading is returned
// and downloadUrl stays empty.
std::string UpdateDetailsText(const UpdateCheckReply& reply, std::string& downloadUrl) {
    downloadUrl.clear();
    std::string text = "<h3>" + EscapeHtml(reply.product) +
                       "New update is available - would you like to download it? </h3><br><br><hr>";
    bool first = true;
    for (const auto& update : reply.updates) {
        if (first) {
            text += "<table><tr><td><a href='" + EscapeHtml(update.url) + "'>" + kDownloadIcon +
                    "</a></td><td><b>";
            downloadUrl = update.url;
        }
        text += EscapeHtml(update.version);
        text += first ? " - Click the icon to download</b><br>" : "<br>";
        text += "<font size=3pt> </font><br>" + EscapeHtml(update.description);
        text += first ? "</tr></table><hr><br>" : "<br>";
        first = false;
    }
    return text;
}

// Type 0 gives the closing sentence after the application name, 2 to 6 give a single blank, and
// any other type, 1 or 7 for instance, gives an empty text.
std::string BannerText(const std::string& application, int eventType) {
    if (eventType == 0)
        return application +
               " has encountered a problem and needs to close.   We are sorry for the inconvenience.";
    if (eventType >= 2 && eventType <= 6)
        return " ";
    return {};
}
