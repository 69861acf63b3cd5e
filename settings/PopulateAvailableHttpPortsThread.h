#pragma once
// CPopulateAvailableHttpPortsThread: fills the remote access page's list of free HTTP ports from a
// worker thread, so the page stays responsive while each candidate is tried. Ten proposals from
// 9010 upwards (the camera's FindFreePort), each tried by a connection to 127.0.0.1 (IsPortInUse);
// free ones go to the list, then the status reads "List populated.".
//
// The page is reached only through a CPortListPage link: the thread posts each entry as a queued
// call to the page's thread, where it reaches the page only while the link is attached. Closing the
// page detaches the link and kills the thread (Kill): entries already in the list stay, no more come.
//
// Waits: each probe is the caller's IsPortInUse (a connect on loopback, answered at once); a stop
// request is looked at between probes.

#include "common/Thread.h"

#include <QObject>
#include <QPointer>

#include <atomic>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

// What the thread may do to the page: add a port to combo box 1540, set the text of control 1542.
class IAvailablePortsPage {
public:
    virtual ~IAvailablePortsPage() = default;
    virtual void AddPortText(const std::string& text) = 0;
    virtual void SetStatusText(const std::string& text) = 0;
};

// The page's end of the link: made on the page's thread with the page's QObject as the target of
// the queued calls. Detach (on that thread) before the page goes.
class CPortListPage : public std::enable_shared_from_this<CPortListPage> {
public:
    CPortListPage(QObject* context, IAvailablePortsPage* page) : m_context(context), m_page(page) {}
    void Detach();
    // From any thread: the call runs on the page's thread, and only while still attached.
    void Post(std::function<void(IAvailablePortsPage&)> call);

private:
    std::mutex m_lock;
    QPointer<QObject> m_context;
    IAvailablePortsPage* m_page;
};

// How the thread finds proposals and tries them.
struct PortProbe {
    std::function<int(int previous)> findFreePort;                // FindFreePort of the camera
    std::function<bool(const std::string& host, int port)> inUse; // IsPortInUse
};

class CPopulateAvailableHttpPortsThread : public CThread {
public:
    static constexpr int kEntries = 10;

    CPopulateAvailableHttpPortsThread(std::shared_ptr<CPortListPage> page, PortProbe probe,
                                      int userValue = 0);
    ~CPopulateAvailableHttpPortsThread() override;

protected:
    DWORD ThreadHandler() override;
    void OnKill() override;

private:
    // What the run uses, kept alive by the run itself (a killed run may outlive the object).
    struct Run {
        std::shared_ptr<CPortListPage> page;
        PortProbe probe;
        std::atomic<bool> stop{false};
    };
    std::shared_ptr<Run> m_run;
};
