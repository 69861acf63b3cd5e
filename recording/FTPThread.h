#pragma once
// CFTPThread: one FTP publishing job of the camera, serving the host "FTPServers\Server_<i>". The
// main window holds ten of them. A job is the description of what its next upload carries (the live
// image, the web pages with their address markers filled in) plus its FTP connection, which stays
// open between runs. Each run executes on a thread of its own and reports to the owner window with
// "FTP_DONE" when either upload did not succeed.
//
// Result codes of an upload: 1 done (or nothing to do), 0 a required setting is empty, 101 no
// client handle, 102 no connection or login (LastResponseText holds the server's text), 103 the
// folder could not be entered, 104 a put failed, 105 no local file matches the page pattern.

#include "recording/FtpClient.h"

#include "platform/WinTypes.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CFTPThread {
public:
    // The upload a job runs on its thread, with the job as its argument.
    using UploadProcedure = void (*)(CFTPThread* job);

    explicit CFTPThread(int index = 0) : m_index(index) {}
    // Waits for a running upload to end: at most the transfers' time limits (recording/AlarmLimits.h).
    ~CFTPThread();
    CFTPThread(const CFTPThread&) = delete;
    CFTPThread& operator=(const CFTPThread&) = delete;

    int GetIndex() const { return m_index; }
    // TRUE while an upload runs for this job.
    BOOL IsBusy() const { return m_busy ? TRUE : FALSE; }
    // TRUE when the image or the pages are to be uploaded.
    BOOL HasWork() const { return (m_uploadImage || m_uploadPages) ? TRUE : FALSE; }

    // The setters run while the job is not busy; a null text keeps the old one.
    void SetOwner(HWND owner) { m_owner = owner; }
    // hostIndex -1 and port 0 keep the old values; the passive flag is always set.
    void SetServer(int hostIndex, const char* server, int port, const char* user, const char* password,
                   int passive);
    void SetImageFile(const char* localFile, const char* remoteName, const char* remoteFolder);
    void SetPageFiles(const char* localPattern, const char* remoteFolder);
    // Page files are taken only below this folder (real paths); empty: anywhere.
    void SetPageRoot(const std::string& root);
    void SetAddressMarkers(const char* address, int port);
    void SetTemplateValues(const char* viewerUrl, const char* controlUrl, const char* accessCode,
                           const char* imageUrl);
    void SetPageWorkPrefix(const char* prefix);
    // Each sets its flag and returns the old value.
    int SetUploadImage(int flag);
    int SetUploadPages(int flag);
    const std::string& GetLocalImage() const { return m_localImage; }
    const std::string& GetControlUrl() const { return m_controlUrl; }

    // Marks the job busy and runs procedure(this) on a new thread; the job stays busy until the
    // procedure returns. FALSE, and nothing runs, when an upload still runs or the thread cannot
    // start. The priority is a hint that this system does not use.
    BOOL Start(UploadProcedure procedure, int priority);
    // Clears both flags, closes the connection, clears the busy flag. Not while a run is going on.
    void Reset();
    // Asks a running upload to end soon (program end) and waits for its thread: at most the
    // transfers' time limits, usually far less.
    void Stop();

    int UploadImage();
    int UploadPages();
    // Clears the busy flag; posts "FTP_DONE" (wParam the host index, lParam the packed codes) unless
    // both codes are 1.
    void PostResult(DWORD packedCodes);

    // The server's text of the latest failed connection of any job (code 102).
    static std::string LastResponseText();
    // Writes the filled-in copy of a page template: the markers replaced by the job's values, line
    // ends as CR LF, the text ending at a Ctrl-Z. False when the source cannot be read or the copy
    // not written.
    bool FillTemplate(const std::string& sourcePath, const std::string& copyPath);

    // The publishing timer's id (the registered FTP_THREAD<i>_TIMER), 0 while none runs.
    UINT_PTR m_timerId = 0;
    UINT_PTR m_runningTimer = 0;
    int m_uploadImage = 0;
    int m_uploadPages = 0;
    int m_fullSize = 0;
    int m_pagesOnChange = 0;

private:
    int Connect();
    int EnterFolder(const std::string& folder);
    int PutFile(const std::string& folder, const std::string& localPath, const std::string& remoteName);
    void CloseHandles();

    int m_index;
    std::atomic<bool> m_busy{false};
    std::thread m_thread;
    std::unique_ptr<CFtpClient> m_client;
    std::atomic<bool> m_stop{false};

    HWND m_owner = 0;
    std::string m_pageWorkPrefix;
    int m_markerPort = 0;
    std::string m_markerAddress;
    std::string m_remotePageFolder;
    std::string m_localPagePattern;
    std::string m_pageRoot;
    std::string m_remoteImage;
    std::string m_remoteImageFolder;
    std::string m_localImage;
    std::string m_password;
    std::string m_user;
    int m_port = 0;
    int m_hostIndex = -1;
    std::string m_server;
    std::string m_viewerUrl;
    std::string m_controlUrl;
    std::string m_accessCode;
    std::string m_imageUrl;
    int m_passive = 0;
};

// "*" and "?" as the file finder takes them.
bool WildcardMatch(const char* pattern, const char* name);
// The entries of a pattern such as "/srv/pages/*.htm" (wildcards in the last part only) that are no
// folders, in the order the folder lists them; anyMatch tells whether any entry, folder or not,
// matched. With a root, an entry whose real path is not below the root's is skipped.
std::vector<std::filesystem::path> MatchingFiles(const std::string& pattern, bool& anyMatch,
                                                 const std::string& root = {});

// The worker procedure of a publishing run: the image, then the pages, then the report.
void FtpUploadThreadProc(CFTPThread* job);
