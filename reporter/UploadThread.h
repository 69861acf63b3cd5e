#pragma once
// CUploadThread: sends one event report. It builds the report archive from the files still marked
// for sending, posts the report items (when system information is sent), "reporter_version" and the
// archive as "report.zip" in one multipart form, 1024 bytes per step and one step per 10 ms, and
// reports to the progress dialog: WM_REPORT_PROGRESS with the percentage after each step, then
// WM_CLOSE when the reply holds "REPORT_SUCCEEDED" or WM_REPORT_FAILED otherwise. Its boxes
// ("Communication Error", "Invalid Response") are owned by the progress dialog. The archive is
// deleted at every end: sent, refused, failed or stopped.
//
// Commands: start, run, pause, continue and stop as every worker takes them; stop abandons the
// request and closes its connection. The handler copies its job when it begins and then touches
// nothing of the object but its command queue and state, so it may outlive a kill.
// Waits: one command wait of 10 ms per step; the request gives up after the site's upload time-out
// without progress. A stop ends the thread within a step, or, for a box asked for just before it,
// after kWorkerBoxPickupMs without the GUI thread taking it up (a shown box holds the thread until it
// is answered). The destructor stops the thread and waits for its end.

#include "common/ThreadATL.h"
#include "reporter/MakerSite.h"
#include "reporter/ReportFile.h"
#include "reporter/SystemInfo.h"

#include <string>
#include <vector>

class CUploadThread : public ThreadATL::CThread {
public:
    struct Job {
        std::vector<ReportFile> files;
        CSystemInfo items;
        bool sendSystemInfo = true;
        HWND window = 0;
        MakerSite site;
    };

    CUploadThread();
    ~CUploadThread() override;

    // Before Start.
    void SetJob(Job job) { m_job = std::move(job); }

    struct FormField {
        std::string name;
        std::string value;
        std::string fileName; // set for a file
    };
    // The multipart body of the fields with that boundary.
    static std::string MultipartBody(const std::vector<FormField>& fields, const std::string& boundary);

protected:
    DWORD ThreadHandler() override;

private:
    Job m_job;
};
