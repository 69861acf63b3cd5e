/*
 * Runs FTP uploads of one image and a set of web pages on a worker thread. Setters store the
 * server, file and template settings, and Start runs a procedure such as FtpUploadThreadProc on a
 * new thread. That procedure calls UploadImage, then UploadPages, then PostResult, which packs
 * both result codes into a message for the owner. m_busy admits one upload at a time, and the
 * connection in m_client outlives an upload but is dropped after a failure, so the next step
 * reconnects. Pages with a template extension are copied with their markers replaced before they
 * are put.
 */
#include "recording/FTPThread.h"
#include "recording/FileBytes.h"

#include "platform/Messages.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>
#include <vector>

namespace {

// Result codes of the upload steps. Connect can also pass the client's own codes through
// unchanged.
constexpr int kDone = 1;
constexpr int kUnset = 0;
constexpr int kNoFolder = 103;
constexpr int kPutFailed = 104;
constexpr int kNoPages = 105;

std::mutex g_responseMutex;
std::string g_lastResponse;

// Keeps at most 1023 characters in one string shared by every instance, so the latest failure from
// any upload wins.
void SetLastResponse(const std::string& text) {
    std::lock_guard lock(g_responseMutex);
    g_lastResponse = text.substr(0, 1023);
}

// Matches the text after the last dot against the bar-delimited list, ignoring case. "index.Htm"
// matches and "a.tar.gz" does not; the bars stop a fragment such as "HT" from matching inside
// "HTML". A name without a dot, or ending in one, is no template.
bool IsTemplate(const std::string& name) {
    auto dot = name.find_last_of('.');
    if (dot == std::string::npos)
        return false;
    std::string extension = name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return std::string("|TXT|HTML|HTM|JSP|ASP|PHP3|PHP|SHTML|XML|DHTML|JS|").find("|" + extension + "|") !=
           std::string::npos;
}

} // namespace

// '*' matches any run, the empty one included, by trying the rest of the pattern first and then
// consuming one name character. '?' matches one character, and any other character must match
// exactly, case included. "*.htm" matches "a.htm" and ".htm" but not "a.HTM".
bool WildcardMatch(const char* pattern, const char* name) {
    if (*pattern == 0)
        return *name == 0;
    if (*pattern == '*')
        return WildcardMatch(pattern + 1, name) || (*name && WildcardMatch(pattern, name + 1));
    if (*name && (*pattern == '?' || *pattern == *name))
        return WildcardMatch(pattern + 1, name + 1);
    return false;
}

// Only the file-name part of the pattern may hold wildcards. The folder part is used literally,
// and an empty folder means the current directory.
std::vector<std::filesystem::path> MatchingFiles(const std::string& pattern, bool& anyMatch,
                                                 const std::string& root) {
    std::filesystem::path full(pattern);
    std::filesystem::path folder = full.parent_path();
    std::string namePattern = full.filename().string();
    std::vector<std::filesystem::path> files;
    anyMatch = false;
    std::error_code error;
    std::string realRoot;
    if (!root.empty()) {
        // The root is resolved once and given a trailing slash. The prefix test then accepts
        // "/srv/pages/x" but not "/srv/pages2/x".
        realRoot = std::filesystem::weakly_canonical(root, error).string();
        if (error)
            return files;
        if (realRoot.empty() || realRoot.back() != '/')
            realRoot += '/';
    }
    // A listing error ends the loop, and the files collected so far are returned.
    for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, error), end;
         !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        if (!WildcardMatch(namePattern.c_str(), name.c_str()))
            continue;
        if (!realRoot.empty()) {
            // A match whose real path leaves the root (a symbolic link out) is not there.
            std::error_code realError;
            const std::string real = std::filesystem::canonical(it->path(), realError).string();
            if (realError || real.compare(0, realRoot.size(), realRoot) != 0)
                continue;
        }
        // anyMatch counts folders too, but only non-folders are returned. A pattern that matches
        // only folders therefore gives true with an empty list.
        anyMatch = true;
        std::error_code typeError;
        if (!it->is_directory(typeError))
            files.push_back(it->path());
    }
    return files;
}

CFTPThread::~CFTPThread() {
    Stop();
}

// m_stop is the flag Connect hands to the client as its abort flag. It is cleared after the join
// so the next upload does not start aborted.
void CFTPThread::Stop() {
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    m_stop = false;
}

std::string CFTPThread::LastResponseText() {
    std::lock_guard lock(g_responseMutex);
    return g_lastResponse;
}

// Passing -1, 0 or null leaves that stored value in place. The passive choice is always replaced.
void CFTPThread::SetServer(int hostIndex, const char* server, int port, const char* user,
                           const char* password, int passive) {
    if (hostIndex != -1)
        m_hostIndex = hostIndex;
    if (port != 0)
        m_port = port;
    if (server)
        m_server = server;
    if (user)
        m_user = user;
    if (password)
        m_password = password;
    m_passive = passive;
}

void CFTPThread::SetImageFile(const char* localFile, const char* remoteName, const char* remoteFolder) {
    if (localFile)
        m_localImage = localFile;
    if (remoteName)
        m_remoteImage = remoteName;
    if (remoteFolder)
        m_remoteImageFolder = remoteFolder;
}

void CFTPThread::SetPageRoot(const std::string& root) {
    m_pageRoot = root;
}

void CFTPThread::SetPageFiles(const char* localPattern, const char* remoteFolder) {
    if (localPattern)
        m_localPagePattern = localPattern;
    if (remoteFolder)
        m_remotePageFolder = remoteFolder;
}

void CFTPThread::SetAddressMarkers(const char* address, int port) {
    if (address)
        m_markerAddress = address;
    if (port != 0)
        m_markerPort = port;
}

void CFTPThread::SetTemplateValues(const char* viewerUrl, const char* controlUrl, const char* accessCode,
                                   const char* imageUrl) {
    if (viewerUrl)
        m_viewerUrl = viewerUrl;
    if (controlUrl)
        m_controlUrl = controlUrl;
    if (accessCode)
        m_accessCode = accessCode;
    if (imageUrl)
        m_imageUrl = imageUrl;
}

void CFTPThread::SetPageWorkPrefix(const char* prefix) {
    if (prefix)
        m_pageWorkPrefix = prefix;
}

// Returns the previous flag so the caller can restore it.
int CFTPThread::SetUploadImage(int flag) {
    int old = m_uploadImage;
    m_uploadImage = flag;
    return old;
}

int CFTPThread::SetUploadPages(int flag) {
    int old = m_uploadPages;
    m_uploadPages = flag;
    return old;
}

// exchange tests and claims busy in one step, so a second Start during an upload returns FALSE.
// The int argument is ignored.
BOOL CFTPThread::Start(UploadProcedure procedure, int) {
    if (!procedure || m_busy.exchange(true))
        return FALSE;
    // The previous upload's thread has ended its procedure; it is collected here.
    if (m_thread.joinable())
        m_thread.join();
    try {
        // The lambda clears m_busy after the procedure returns; PostResult also clears it, before
        // posting its message.
        m_thread = std::thread([this, procedure] {
            procedure(this);
            m_busy = false;
        });
    } catch (const std::system_error&) {
        m_busy = false;
        return FALSE;
    }
    return TRUE;
}

// Drops the connection and clears both flags and the busy mark. A running thread is not joined
// here.
void CFTPThread::Reset() {
    m_uploadImage = 0;
    m_uploadPages = 0;
    CloseHandles();
    m_busy = false;
}

void CFTPThread::CloseHandles() {
    m_client.reset();
}

// The client is made on first use and then kept. The abort flag is set again on every connect.
int CFTPThread::Connect() {
    if (!m_client)
        m_client = std::make_unique<CFtpClient>();
    m_client->SetAbortFlag(&m_stop);
    int result = m_client->Connect(m_server, m_port, m_user, m_password, m_passive != 0);
    // Only a failed connection stores the server's reply for LastResponseText. Any result other
    // than kDone drops the client, so the next attempt starts fresh.
    if (result == CFtpClient::kNoConnection)
        SetLastResponse(m_client->LastResponse());
    if (result != kDone)
        CloseHandles();
    return result;
}

// A failed connection returns its own code. A failed change of folder gets one reconnect and one
// retry, and a second failure drops the client and gives kNoFolder.
int CFTPThread::EnterFolder(const std::string& folder) {
    if (!m_client || !m_client->IsConnected()) {
        int result = Connect();
        if (result != kDone)
            return result;
    }
    if (m_client->ChangeDirectory(folder))
        return kDone;
    // The server may have dropped the connection while it was idle: once more on a new one.
    int result = Connect();
    if (result != kDone)
        return result;
    if (m_client->ChangeDirectory(folder))
        return kDone;
    CloseHandles();
    return kNoFolder;
}

int CFTPThread::PutFile(const std::string& folder, const std::string& localPath,
                        const std::string& remoteName) {
    // The first try uses whatever client exists. With no client, it goes straight to EnterFolder,
    // which connects.
    if (m_client && m_client->Put(localPath, remoteName))
        return kDone;
    // A new connection starts in the login folder: the folder is entered again before the retry.
    int result = EnterFolder(folder);
    // A folder that cannot be entered on the retry is reported as a failed put.
    if (result == kNoFolder)
        return kPutFailed;
    if (result != kDone)
        return result;
    if (m_client->Put(localPath, remoteName))
        return kDone;
    CloseHandles();
    return kPutFailed;
}

// A disabled image counts as done. Any missing setting gives kUnset without connecting.
int CFTPThread::UploadImage() {
    if (!m_uploadImage)
        return kDone;
    if (m_port == 0 || m_hostIndex == -1 || m_server.empty() || m_remoteImage.empty() ||
        m_remoteImageFolder.empty() || m_localImage.empty() || m_password.empty() || m_user.empty())
        return kUnset;
    int result = EnterFolder(m_remoteImageFolder);
    if (result != kDone)
        return result;
    return PutFile(m_remoteImageFolder, m_localImage, m_remoteImage);
}

int CFTPThread::UploadPages() {
    if (!m_uploadPages)
        return kDone;
    if (m_port == 0 || m_hostIndex == -1 || m_server.empty() || m_remotePageFolder.empty() ||
        m_localPagePattern.empty() || m_password.empty() || m_user.empty() || m_pageWorkPrefix.empty())
        return kUnset;
    int result = EnterFolder(m_remotePageFolder);
    if (result != kDone)
        return result;
    bool anyMatch = false;
    // The folder is entered before the local files are listed. An upload with no matching files
    // still needs a working connection before it can report kNoPages.
    std::vector<std::filesystem::path> files = MatchingFiles(m_localPagePattern, anyMatch, m_pageRoot);
    if (!anyMatch)
        return kNoPages;
    for (const auto& file : files) {
        std::string name = file.filename().string();
        std::string local = file.string();
        if (IsTemplate(name)) {
            char copy[260];
            // A template's copy is named prefix, "__", host index, "__", then the name. Prefix
            // "/tmp/w", host 2 and "index.htm" give "/tmp/w__2__index.htm", while the remote name
            // stays "index.htm".
            std::snprintf(copy, sizeof copy, "%s__%d__%s", m_pageWorkPrefix.c_str(), m_hostIndex,
                          name.c_str());
            local = copy;
            // A copy that cannot be filled is not put: a stale one from an earlier run would go up
            // as if it were this run's.
            if (!FillTemplate(file.string(), local)) {
                std::remove(local.c_str());
                return kPutFailed;
            }
        }
        // The first failure stops the loop: the remaining files stay unsent, and m_uploadPages
        // stays set.
        result = PutFile(m_remotePageFolder, local, name);
        if (result != kDone)
            return result;
    }
    // Cleared only after every file has been put.
    m_uploadPages = 0;
    return kDone;
}

// Every "__AC_" in the control URL is replaced with the access code in the member itself, so the
// __CU_ value carries the code.
bool CFTPThread::FillTemplate(const std::string& sourcePath, const std::string& copyPath) {
    for (std::string::size_type at; (at = m_controlUrl.find("__AC_")) != std::string::npos;)
        m_controlUrl.replace(at, 5, m_accessCode);
    std::unique_ptr<FILE, int (*)(FILE*)> source(std::fopen(sourcePath.c_str(), "rb"), &std::fclose);
    if (!source)
        return false;
    std::unique_ptr<FILE, int (*)(FILE*)> copy(std::fopen(copyPath.c_str(), "wb"), &std::fclose);
    if (!copy)
        return false;
    // Markers and values share index order; marker m is replaced by values[m].
    static const char* const kMarkers[] = {"__IP_", "__PN_", "__VU_", "__CU_", "__AC_", "__JU_"};
    constexpr std::size_t kMarkerLength = 5;
    std::string values[] = {
        m_markerAddress, std::to_string(m_markerPort), m_viewerUrl, m_controlUrl, m_accessCode, m_imageUrl};
    // Values are written in text mode too: LF as CR LF.
    for (std::string& value : values) {
        std::string written;
        for (char c : value) {
            if (c == '\n')
                written += '\r';
            written += c;
        }
        value = std::move(written);
    }
    // True when c is the character at that position of some marker. Every marker has '_' at
    // positions 0, 1 and 4.
    auto fits = [](std::size_t position, char c) {
        for (const char* marker : kMarkers)
            if (marker[position] == c)
                return true;
        return false;
    };

    // Text mode as the pages were written for: CR LF reads as LF, Ctrl-Z ends the text, and every
    // LF is written as CR LF. The text goes through in blocks of a fixed size (a large page costs
    // no more memory than a small one); the last few bytes of a block wait for the next, so that a
    // marker or a CR LF across the border is seen whole.
    constexpr std::size_t kBlock = 64 * 1024;
    // Room for one block plus the at most kMarkerLength held bytes moved to the front.
    std::vector<char> in(kBlock + kMarkerLength);
    std::string out;
    out.reserve(kBlock + kBlock / 2);
    std::size_t kept = 0;
    bool last = false;
    while (!last) {
        // New bytes are read in after the held ones.
        const std::size_t got = std::fread(in.data() + kept, 1, kBlock, source.get());
        if (std::ferror(source.get()))
            return false;
        const char* p = in.data();
        const char* end = p + kept + got;
        // End of file, or a read that brings nothing, makes this pass the last.
        last = got == 0 || std::feof(source.get());
        // Ctrl-Z is searched only among the new bytes; the held ones were searched in the pass
        // that read them.
        if (const void* stop = std::memchr(p + kept, '\x1a', got)) {
            end = static_cast<const char*>(stop);
            last = true;
        }
        // Bytes from here on wait unless the text ends in this block.
        const std::size_t held = last ? 0 : std::min<std::size_t>(kMarkerLength, kept + got);
        // For example, with 3 bytes kept and 65536 read, the last 5 bytes wait for the next pass.
        // At the end of the text, none do.
        const char* const limit = end - held;
        while (p < limit) {
            // Runs of plain bytes are copied whole; only "_", CR and LF need a look.
            const char* run = p;
            // The scan stops at limit, so held bytes are left for the next pass unless a CR or
            // candidate reaches into them.
            while (p < limit && *p != '_' && *p != '\n' && *p != '\r')
                ++p;
            out.append(run, static_cast<std::size_t>(p - run));
            if (p == limit)
                break;
            if (*p == '\n' || *p == '\r') {
                // A lone CR stays; CR LF and a lone LF are written as CR LF.
                const bool lineEnd = *p == '\n' || (p + 1 < end && p[1] == '\n');
                p += *p == '\r' && lineEnd ? 2 : 1;
                out += lineEnd ? "\r\n" : "\r";
                continue;
            }
            // The candidate grows while each byte fits some marker at its place; no backtracking.
            const char* candidate = p;
            std::size_t length = 0;
            while (p < end && length < kMarkerLength && fits(length, *p)) {
                ++length;
                ++p;
            }
            int marker = -1;
            for (int m = 0; m < 6 && length == kMarkerLength; ++m)
                if (std::equal(candidate, candidate + kMarkerLength, kMarkers[m]))
                    marker = m;
            if (marker >= 0)
                out += values[marker];
            else
                out.append(candidate, length);
        }
        // A candidate may run past limit, so fewer bytes than held can remain. Whatever is left
        // moves to the front for the next read.
        kept = static_cast<std::size_t>(end - p);
        std::memmove(in.data(), p, kept);
        // Output is written once it reaches a block, or at the end, so memory stays near one
        // block.
        if (out.size() >= kBlock || last) {
            if (std::fwrite(out.data(), 1, out.size(), copy.get()) != out.size())
                return false;
            out.clear();
        }
    }
    // The close is checked because buffered data is written then. release keeps the deleter from
    // closing the file a second time.
    return std::fclose(copy.release()) == 0;
}

// Two kDone codes, one in each half, end here without a message. Any other pair is posted to the
// owner with the host index.
void CFTPThread::PostResult(DWORD packedCodes) {
    m_busy = false;
    if (packedCodes == (1u | (1u << 16)))
        return;
    platform::PostMessage(m_owner, platform::RegisterWindowMessage("FTP_DONE"),
                          static_cast<WPARAM>(m_hostIndex), static_cast<LPARAM>(packedCodes));
}

// The pages step runs even when the image step fails. The image code goes in the low 16 bits and
// the pages code in the high 16, so image kUnset (0) and pages kDone (1) give 0x10000.
void FtpUploadThreadProc(CFTPThread* job) {
    int image = job->UploadImage();
    int pages = job->UploadPages();
    job->PostResult(static_cast<DWORD>((image & 0xFFFF) | (pages << 16)));
}
