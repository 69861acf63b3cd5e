// Reply helpers, the mapping of URLs to files below the web root, and file serving.

#include "common/Helpers.h"
#include "webserver/ContentTypes.h"
#include "webserver/HttpHandlers.h"
#include "webserver/HttpStrings.h"
#include "webserver/HttpSvrDoc.h"
#include "webserver/HttpText.h"
#include "webserver/RequestSocket.h"

#include <QFileInfo>
#include <QLoggingCategory>

#include <filesystem>
#include <vector>

namespace {

// Debug lines about how a URL resolves go to this category; its default level is QtWarningMsg, so
// the qCDebug calls below print nothing unless logging rules enable them.
Q_LOGGING_CATEGORY(lcResolve, "corvanta.webserver.resolve", QtWarningMsg)

namespace fs = std::filesystem;

// The web root as paths are compared with it: without a trailing separator ("/" stays "/").
std::string RootOf(const std::string& root) {
    // Separators are dropped from the end while more than one character remains, so "/srv/www//"
    // gives "/srv/www" and "/" stays "/".
    std::string r = root;
    while (r.size() > 1 && r.back() == '/')
        r.pop_back();
    return r;
}

// The part of a path below the root, starting with "/".
std::string BelowRoot(const std::string& path, const std::string& root) {
    if (root == "/")
        return path;
    // The path is cut by the root's length alone: "/srv/www/a.html" with root "/srv/www" gives
    // "/a.html", and a path shorter than the root gives an empty string.
    return path.size() >= root.size() ? path.substr(root.size()) : std::string();
}

struct Attributes {
    bool exists = false;
    bool folder = false;
};

Attributes ReadAttributes(const std::string& path) {
    std::error_code ec;
    // fs::status follows symbolic links, so a link reports what it points to; any error, a missing
    // entry included, yields the default of not existing and not a folder.
    fs::file_status status = fs::status(path, ec);
    if (ec || !fs::exists(status))
        return {};
    return {true, fs::is_directory(status)};
}

// Reads a number field: leading blanks skipped, then every character of the field added up as a
// digit. FALSE when the text is too short for the field.
bool DateField(const std::string& text, std::size_t at, std::size_t length, int& value) {
    if (at + length > text.size())
        return false;
    std::size_t i = at;
    // Only leading blanks are skipped: the asctime day " 6" in a field of two characters gives 6.
    while (i < at + length && text[i] == ' ')
        ++i;
    value = 0;
    for (; i < at + length; ++i)
        value = value * 10 + (static_cast<unsigned char>(text[i]) - 48);
    return true;
}

bool MonthField(const std::string& text, std::size_t at, int& month) {
    static const char* const names[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};
    if (at + 3 > text.size())
        return false;
    const std::string name = AsciiLower(text.substr(at, 3));
    // Matching ignores case, so "Nov" or "NOV" gives 11; a name found in none of the twelve slots
    // leaves 13, and the field still counts as read.
    month = 13;
    for (int i = 0; i < 12; ++i)
        if (name == names[i])
            month = i + 1;
    return true;
}

} // namespace

void CRequestSocket::Append(const std::string& text) {
    m_reply.Append(text);
}

void CRequestSocket::WriteStatusLine(const std::string& status) {
    Append("HTTP/1.1 " + status + "\r\n");
    const std::string server = LoadHttpString(HttpString::kServerName);
    if (!server.empty())
        AddHeader("Server", server);
    std::string date;
    // FormatHttpDate is given no time here, whereas ServeFile passes it the file's modification
    // time.
    FormatHttpDate(nullptr, date);
    AddHeader("Date", date);
}

void CRequestSocket::BeginResponse(int id) {
    // Storing the status on the request lets later steps see that a reply has already begun;
    // without a request only the status line and headers are written.
    if (m_request)
        m_request->m_status = id;
    WriteStatusLine(LoadHttpString(id));
}

void CRequestSocket::SendError(int id) {
    BeginResponse(id);
    // The blank line ends the head at once: an error reply carries no body and no Content-length.
    Append("\r\n");
}

void CRequestSocket::AddHeader(const std::string& name, const std::string& value) {
    // The name must be exactly "Content-type", while the value is compared in lower case; when the
    // request URL contains one of the four names, the no-cache lines are written before the
    // Content-type line itself.
    if (name == "Content-type" && AsciiLower(value) == "image/jpeg" && m_request) {
        const std::string& url = m_request->m_url;
        for (const char* live : {"jpeg.jpg", "jpeg2.jpg", "jpeh.jpg", "jpeh2.jpg"})
            if (url.find(live) != std::string::npos) {
                AddNoCacheHeaders();
                break;
            }
    }
    Append(name + ": " + value + "\r\n");
}

void CRequestSocket::AddNumberHeader(const std::string& name, std::int64_t value) {
    Append(name + ": " + std::to_string(value) + "\r\n");
}

std::string CRequestSocket::GetNoCacheHeaders() {
    std::string date;
    FormatHttpDate(nullptr, date);
    // Every line ends in CR LF, so the block can be appended straight into a head; Last-modified
    // gets the text FormatHttpDate gives when it is passed no time.
    return "Expires: Mon, 26 Jul 1997 05:00:00 GMT\r\n"
           "Cache-Control: no-store, no-cache, must-revalidate\r\n"
           "Pragma: no-cache\r\n"
           "Last-modified: " +
           date + "\r\n";
}

void CRequestSocket::AddNoCacheHeaders() {
    Append(GetNoCacheHeaders());
}

BOOL CRequestSocket::ParseHttpDate(const std::string& text, std::time_t& time) {
    int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
    bool ok = false;
    // The fourth character picks the layout: a blank for the asctime form, a comma for the
    // fixed-width form; otherwise the first ", " marks the form with a full weekday name, and its
    // offsets count from that comma.
    if (text.size() > 3 && text[3] == ' ') { // Sun Nov  6 08:49:37 1994
        ok = DateField(text, 8, 2, day) && MonthField(text, 4, month) && DateField(text, 20, 4, year) &&
             DateField(text, 11, 2, hour) && DateField(text, 14, 2, minute) && DateField(text, 17, 2, second);
    } else if (text.size() > 3 && text[3] == ',') { // Sun, 06 Nov 1994 08:49:37 GMT
        ok = DateField(text, 5, 2, day) && MonthField(text, 8, month) && DateField(text, 12, 4, year) &&
             DateField(text, 17, 2, hour) && DateField(text, 20, 2, minute) && DateField(text, 23, 2, second);
    } else if (std::size_t p = text.find(", "); p != std::string::npos) { // Sunday, 06-Nov-94 08:49:37 GMT
        ok = DateField(text, p + 2, 2, day) && MonthField(text, p + 5, month) &&
             DateField(text, p + 9, 2, year) && DateField(text, p + 12, 2, hour) &&
             DateField(text, p + 15, 2, minute) && DateField(text, p + 18, 2, second);
        // Two-digit years below 51 land in the 2000s and the rest in the 1900s.
        year += year < 51 ? 2000 : 1900;
    }
    // A year of 0, from a blank or all-zero field, is refused, as is any field that ran past the
    // end of the text.
    if (!ok || year == 0)
        return FALSE;
    // HTTP dates are GMT: the fields are taken as UTC, so no daylight-saving change can shift them.
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    std::time_t built = timegm(&fields);
    std::tm check{};
    // The result is refused when timegm fails with -1, or when converting it back with gmtime_r
    // does not give back the parsed minute.
    if (built == static_cast<std::time_t>(-1) || !gmtime_r(&built, &check) || check.tm_min != minute)
        return FALSE;
    time = built;
    return TRUE;
}

BOOL CRequestSocket::IsModifiedSince(std::time_t time) {
    QFileInfo info(QString::fromStdString(m_request->m_fullPath));
    const QDateTime modified = info.lastModified();
    // When no modification time can be read, the file counts as modified, so the full reply is
    // sent rather than kNotModified.
    if (!modified.isValid())
        return TRUE;
    // Whole seconds must be strictly later: a file last changed at exactly the given second is not
    // modified, and ServeFile answers with kNotModified.
    return modified.toSecsSinceEpoch() > static_cast<qint64>(time) ? TRUE : FALSE;
}

void CRequestSocket::ContentTypeOf() {
    const std::string& path = m_request->m_fullPath;
    const std::size_t dot = path.rfind('.');
    // The extension keeps its dot, as in ".html"; with no dot, or when LookupContentType finds
    // nothing, no Content-type header is written.
    if (path.empty() || dot == std::string::npos)
        return;
    std::string type;
    if (LookupContentType(path.substr(dot), type))
        AddHeader("Content-type", type);
}

BOOL CRequestSocket::MapUrlToFile(std::string& text) {
    const std::string root = RootOf(m_doc->root);
    // Without a configured root nothing is served (never the whole file system).
    if (root.empty())
        return FALSE;
    std::string url = text;
    for (char& c : url)
        if (c == '\\')
            c = '/'; // both separate components, as in the web pages' paths
    bool defaulted = false;
    // "/" becomes the page "/index.php3"; any other URL ending in "/" gets "index.html" appended,
    // and only these defaulted URLs may later switch to ".php3".
    if (url == "/") {
        url = "/index.php3";
        m_request->m_kind = CRequest::kPage;
        defaulted = true;
    } else if (!url.empty() && url.back() == '/') {
        url += "index.html";
        defaulted = true;
    }
    // Components: repeated separators collapse, "." stays, ".." goes up but never above the root,
    // and no control byte may name a file.
    std::vector<std::string> parts;
    std::size_t at = 0;
    // The loop also runs when at equals the size, so the last component, even an empty one after a
    // trailing slash, passes through the same checks.
    while (at <= url.size()) {
        std::size_t slash = url.find('/', at);
        if (slash == std::string::npos)
            slash = url.size();
        std::string part = url.substr(at, slash - at);
        at = slash + 1;
        for (unsigned char c : part)
            if (c < 0x20)
                return FALSE;
        if (part.empty() || part == ".")
            continue;
        // Example: "/a/./b//../c" keeps "a" and then "c", giving root + "/a/c"; "/../x" fails at
        // once because nothing is left to go up from.
        if (part == "..") {
            if (parts.empty())
                return FALSE;
            parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    // For root "/" the parts start from an empty string, so the result begins "/a" and not "//a";
    // with no parts at all the result is the root itself, or "/".
    std::string full = root == "/" ? std::string() : root;
    for (const auto& part : parts)
        full.append("/").append(part);
    if (full.empty())
        full.push_back('/');
    // Example: "/docs/" maps to root + "/docs/index.html"; if that does not exist it becomes root
    // + "/docs/index.php3" with the kind kPage, whether or not that file exists.
    if (defaulted && !ReadAttributes(full).exists) {
        // A folder without "index.html" is served its "index.php3" as a page.
        if (full.size() >= 11 && full.compare(full.size() - 11, 11, "/index.html") == 0) {
            full.replace(full.size() - 5, 5, ".php3");
            m_request->m_kind = CRequest::kPage;
        }
    }
    text = full;
    return TRUE;
}

bool CRequestSocket::InsideRoot(const std::string& path) const {
    std::error_code ec;
    // The root and the path are both made canonical on each call; when either cannot be resolved,
    // for example a path that does not exist, the answer is false.
    const std::string root = fs::canonical(m_doc->root, ec).string();
    if (ec)
        return false;
    const std::string real = fs::canonical(path, ec).string();
    if (ec)
        return false;
    if (real == root || root == "/")
        return true;
    // The character after the matched prefix must be a separator: with root "/srv/www",
    // "/srv/www/a" is inside and "/srv/wwwx/a" is not.
    return real.size() > root.size() && real.compare(0, root.size(), root) == 0 && real[root.size()] == '/';
}

BOOL CRequestSocket::ResolveTarget(std::string& target) {
    CRequest& request = *m_request;
    if (request.m_url.find(".skeyraimage") != std::string::npos) {
        request.m_kind = CRequest::kImage;
        return TRUE;
    }
    if (request.m_url.find(".skeyracontrol") != std::string::npos) {
        request.m_kind = CRequest::kControl;
        return TRUE;
    }
    target = request.m_url;
    if (!MapUrlToFile(target)) {
        SendError(HttpString::kBadRequest);
        return FALSE;
    }
    std::string path = target;
    std::string pathInfo;
    Attributes attributes = ReadAttributes(path);
    bool accepted = attributes.exists;
    const bool walked = !attributes.exists;
    // Example: for "/cgi/run.php3/x/y" where only run.php3 exists, the loop tries ".../x" with
    // path info "/y", then ".../run.php3", which exists, leaving path info "/x/y"; if the first
    // existing ancestor is a folder, the answer is kNotFound.
    if (walked) {
        // A page or file followed by extra components: those become the path info.
        std::string component;
        SplitLastComponent(path, component);
        pathInfo = component;
        while (!path.empty()) {
            attributes = ReadAttributes(path);
            qCDebug(lcResolve, "%s:%s", path.c_str(), component.c_str());
            if (attributes.exists) {
                accepted = !attributes.folder;
                break;
            }
            SplitLastComponent(path, component);
            pathInfo = component + pathInfo;
        }
    }
    if (!accepted) {
        SendError(HttpString::kNotFound);
        return FALSE;
    }
    // The lexical test kept ".." inside; the real path keeps symbolic links inside too.
    if (!InsideRoot(path)) {
        SendError(HttpString::kBadRequest);
        return FALSE;
    }
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    request.m_fullPath = path;
    request.m_exists = attributes.exists;
    request.m_isFolder = attributes.folder;
    const std::string root = RootOf(m_doc->root);
    if (!walked) {
        pathInfo = BelowRoot(path, root);
        qCDebug(lcResolve, "Full Path: %s Root: %s Path Info: %s", path.c_str(), root.c_str(),
                pathInfo.c_str());
    }
    request.m_pathInfo = pathInfo;
    target = path;
    // A folder gets a redirect to the first default page that exists, else to the first default
    // program with "?" added; when neither exists, nothing is written here.
    if (attributes.folder) {
        if (!RedirectToDefaultDocument(HttpString::kDefaultPages, FALSE))
            RedirectToDefaultDocument(HttpString::kDefaultPrograms, TRUE);
    } else if (request.m_kind != CRequest::kFile && !ClassifyExtension()) {
        SendError(HttpString::kBadRequest);
    }
    return TRUE;
}

void CRequestSocket::SplitLastComponent(std::string& path, std::string& component) {
    component.clear();
    if (path.empty())
        return;
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        component = path;
        path.clear();
        return;
    }
    // The component keeps its leading slash: "/a/b" gives path "/a" and component "/b", and "/a"
    // gives an empty path, which ends ResolveTarget's walk.
    component = path.substr(slash);
    path.erase(slash);
}

BOOL CRequestSocket::RedirectToDefaultDocument(int listId, BOOL query) {
    const std::string list = LoadHttpString(listId);
    std::size_t at = 0;
    // The list holds one file name per line; blank lines are skipped, and the first entry that
    // exists as a file, not a folder, wins.
    while (at <= list.size()) {
        std::size_t end = list.find('\n', at);
        if (end == std::string::npos)
            end = list.size();
        const std::string entry = list.substr(at, end - at);
        at = end + 1;
        if (entry.empty())
            continue;
        std::string document = m_request->m_fullPath + (m_request->m_fullPath == "/" ? "" : "/") + entry;
        const Attributes attributes = ReadAttributes(document);
        if (!attributes.exists || attributes.folder)
            continue;
        URLFromPath(document);
        if (query)
            document += "?";
        BeginResponse(HttpString::kRedirect);
        AddHeader("Location", document);
        Append("\r\n");
        return TRUE;
    }
    return FALSE;
}

BOOL CRequestSocket::URLFromPath(std::string& text) {
    std::string url = "http://" + m_doc->hostName;
    if (m_doc->port != 80)
        url.append(":").append(std::to_string(m_doc->port));
    text = url + BelowRoot(text, RootOf(m_doc->root));
    return TRUE;
}

BOOL CRequestSocket::ClassifyExtension() {
    const std::string& path = m_request->m_fullPath;
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos)
        return FALSE;
    const std::string extension = path.substr(dot + 1);
    // The lists are tried in this order and the first match sets the kind, so an extension found
    // in two lists gets the earlier list's kind.
    return MatchExtensionList(extension, LoadHttpString(HttpString::kPageExtensions), CRequest::kScript) ||
           MatchExtensionList(extension, LoadHttpString(HttpString::kProgramExtensions),
                              CRequest::kProgram) ||
           MatchExtensionList(extension, LoadHttpString(HttpString::kLibraryExtensions),
                              CRequest::kLibrary) ||
           MatchExtensionList(extension, LoadHttpString(HttpString::kImageExtensions), CRequest::kImage) ||
           MatchExtensionList(extension, LoadHttpString(HttpString::kControlExtensions), CRequest::kControl);
}

BOOL CRequestSocket::MatchExtensionList(const std::string& extension, const std::string& list, int kind) {
    const std::string wanted = AsciiLower(extension);
    std::size_t at = 0;
    while (at <= list.size()) {
        std::size_t end = list.find('\n', at);
        if (end == std::string::npos)
            end = list.size();
        // Entries are compared whole and without regard to case, so "PHP3" matches "php3" but
        // "php" does not.
        if (AsciiLower(list.substr(at, end - at)) == wanted) {
            m_request->m_kind = kind;
            return TRUE;
        }
        at = end + 1;
    }
    return FALSE;
}

BOOL CRequestSocket::ServeFile() {
    CRequest& request = *m_request;
    // A name starting with "." below the root is hidden.
    const std::string below = BelowRoot(request.m_fullPath, RootOf(m_doc->root));
    // Example: "/.cfg" or "/img/.cache/a.jpg" below the root is answered with kForbidden.
    if (below.find("/.") != std::string::npos) {
        SendError(HttpString::kForbidden);
        return FALSE;
    }
    if (request.m_isFolder) {
        SendError(HttpString::kForbidden);
        return FALSE;
    }
    // The camera keeps some folders of the root to itself (its archives), by their real paths.
    std::error_code error;
    const std::string real = fs::canonical(request.m_fullPath, error).string();
    // The test runs on the canonical path, so a link inside the web root that points into one of
    // the camera's own folders is refused too.
    if (error || !m_doc->handlers->IsFileServed(real)) {
        SendError(HttpString::kForbidden);
        return FALSE;
    }
    m_file.setFileName(QString::fromStdString(request.m_fullPath));
    if (!m_file.open(QIODevice::ReadOnly)) {
        SendError(HttpString::kUnavailable);
        return FALSE;
    }
    std::time_t since = 0;
    const std::string ifModifiedSince = request.GetHeaderValue("If-Modified-Since");
    // A date that does not parse, or a file changed after that date, gets the full reply; only an
    // unchanged file gets a head without a body, and FALSE tells the caller that no body follows.
    if (!ifModifiedSince.empty() && ParseHttpDate(ifModifiedSince, since) && !IsModifiedSince(since)) {
        BeginResponse(HttpString::kNotModified);
        m_file.close();
        Append("\r\n");
        return FALSE;
    }
    BeginResponse(HttpString::kOk);
    ContentTypeOf();
    AddNumberHeader("Content-length", static_cast<std::int64_t>(m_file.size()));
    const QDateTime modified = QFileInfo(m_file).lastModified();
    if (modified.isValid()) {
        const std::time_t seconds = static_cast<std::time_t>(modified.toSecsSinceEpoch());
        std::string date;
        FormatHttpDate(&seconds, date);
        AddHeader("Last-Modified", date);
    }
    Append("\r\n");
    return TRUE;
}

void CRequestSocket::StartBody() {
    std::vector<char> block(kFileBlock);
    // Only the first block of up to kFileBlock bytes is queued here; an empty file or a failed
    // read closes the file instead.
    const qint64 n = m_file.read(block.data(), kFileBlock);
    if (n > 0)
        m_reply.Append(block.data(), static_cast<int>(n));
    else
        m_file.close();
}
