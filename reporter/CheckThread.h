#pragma once
// CCheckThread: the update check before a report is sent. It asks the update service once whether a
// newer version of the failing program exists (URL-encoded "version" when its version record can be
// read, and "app_file"), then sends WM_UPDATE_CHECK_RESULT to the report dialog and ends. A kit error
// shows the "Communication Error" box (line 132) owned by the dialog.
//
// The handler copies what it needs when it begins and then touches nothing of the object, so it
// may outlive a kill. It checks for a stop request between steps; a stopped check sends nothing.
// Waits: each step waits at most 100 ms for the network; the request at most the site's check
// time-out. The destructor stops the thread and waits for its end: within a step, or, for a box
// asked for just before the stop, kWorkerBoxPickupMs for the GUI thread to take it up (a box that is
// shown holds the thread until it is answered).

#include "common/ThreadATL.h"
#include "reporter/MakerSite.h"

#include <string>

class CCheckThread : public ThreadATL::CThread {
public:
    CCheckThread() = default;
    ~CCheckThread() override;

    // Before Start.
    void SetJob(HWND window, const std::string& modulePath, const MakerSite& site);

    // The form the check posts for a module.
    static std::string CheckForm(const std::string& modulePath);

protected:
    DWORD ThreadHandler() override;

private:
    HWND m_window = 0;
    std::string m_modulePath;
    MakerSite m_site;
};
