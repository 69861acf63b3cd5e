#pragma once
// CFTPThread: one FTP publishing job of the camera, serving the host "FTPServers\Server_<i>". The
// main window holds ten of them; each keeps the id of its publishing timer and what its next upload
// carries, and runs one upload at a time on a thread of its own. What an upload sends comes with the
// publishing code (the procedure handed to Start).

#include "platform/WinTypes.h"

#include <atomic>
#include <string>
#include <thread>

class CFTPThread {
public:
    // The upload a job runs on its thread, with the job as its argument.
    using UploadProcedure = void (*)(CFTPThread* job);

    explicit CFTPThread(int index = 0) : m_index(index) {}
    // Waits for a running upload to end: as long as its procedure takes (the transfers' own
    // time-outs bound it).
    ~CFTPThread();
    CFTPThread(const CFTPThread&) = delete;
    CFTPThread& operator=(const CFTPThread&) = delete;

    int GetIndex() const { return m_index; }
    // TRUE while an upload runs for this job.
    BOOL IsBusy() const { return m_busy ? TRUE : FALSE; }
    // TRUE when the image or the pages are to be uploaded.
    BOOL HasWork() const { return (m_uploadImage || m_uploadPages) ? TRUE : FALSE; }
    // Sets the upload-image flag; returns its old value.
    int SetUploadImage(int flag);
    // A null argument keeps the old text.
    void SetImageFile(const char* localFile, const char* remoteName, const char* remoteFolder);
    const std::string& GetLocalImage() const { return m_localImage; }
    // Marks the job busy and runs procedure(this) on a new thread; the job stays busy until the
    // procedure returns. FALSE, and nothing runs, when an upload still runs or the thread cannot
    // start. The priority is a hint that this system does not use.
    BOOL Start(UploadProcedure procedure, int priority);

    // The publishing timer's id (the registered FTP_THREAD<i>_TIMER), 0 while none runs.
    UINT_PTR m_timerId = 0;
    int m_uploadImage = 0;
    int m_uploadPages = 0;
    int m_fullSize = 0;

private:
    int m_index;
    std::atomic<bool> m_busy{false};
    std::thread m_thread;
    std::string m_localImage;
    std::string m_remoteImage;
    std::string m_remoteFolder;
};
