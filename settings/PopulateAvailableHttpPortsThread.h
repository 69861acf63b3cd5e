#pragma once
// CPopulateAvailableHttpPortsThread: fills the remote access page's list of free HTTP ports from a
// worker thread, so the page stays responsive while each candidate is tried. Ten proposals from
// 9010 upwards (the camera's FindFreePort), each tried by a connection to 127.0.0.1 (IsPortInUse);
// free ones go to the list, then the status reads "List populated.".
//
// The thread reaches the page and the camera window only through a CPortListPage link, which it
// shares with the page: it posts each entry as a queued call to the page's thread, where it reaches
// the page only while the link is attached, and it asks the window's FindFreePort and IsPortInUse
// through the link, which makes those calls only while attached. Closing the page detaches the link
// (which drops the calls to the window and waits for one in progress) and kills the thread (Kill):
// entries already in the list stay, no more come, and a thread that outlives the page (a killed one
// runs on) holds nothing of the page or the window.
//
// Waits: each probe is the caller's IsPortInUse (a connect on loopback, answered at once, at most
// the camera's kPortProbeWaitMs to resolve and as much to connect); a stop request or a detached
// link is looked at between probes. Detach waits for a probe in progress: at most one probe.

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

// How the thread finds proposals and tries them.
struct PortProbe {
    std::function<int(int previous)> findFreePort;                // FindFreePort of the camera
    std::function<bool(const std::string& host, int port)> inUse; // IsPortInUse
};

// The page's end of the link: made on the page's thread with the page's QObject as the target of
// the queued calls and the probe of the camera window. Detach (on that thread) before the page or
// the window goes.
class CPortListPage : public std::enable_shared_from_this<CPortListPage> {
public:
    CPortListPage(QObject* context, IAvailablePortsPage* page, PortProbe probe)
        : m_context(context), m_page(page), m_probe(std::move(probe)) {}
    // No call reaches the page or the probe afterwards: the probe is dropped, after the call in
    // progress (if any) has returned.
    void Detach();
    // From any thread: the call runs on the page's thread, and only while still attached.
    void Post(std::function<void(IAvailablePortsPage&)> call);
    // From the thread: the probe's answers while attached; false (nothing asked) once detached.
    bool FindFreePort(int previous, int& proposal);
    bool IsPortInUse(const std::string& host, int port, bool& inUse);

private:
    std::mutex m_lock;
    QPointer<QObject> m_context;
    IAvailablePortsPage* m_page;
    std::mutex m_probeLock; // held through a probe call, so Detach waits for it
    PortProbe m_probe;      // empty once detached
};

class CPopulateAvailableHttpPortsThread : public CThread {
public:
    static constexpr int kEntries = 10;

    explicit CPopulateAvailableHttpPortsThread(std::shared_ptr<CPortListPage> page, int userValue = 0);
    ~CPopulateAvailableHttpPortsThread() override;

protected:
    DWORD ThreadHandler() override;
    void OnKill() override;

private:
    // What the run uses, kept alive by the run itself (a killed run may outlive the object).
    struct Run {
        std::shared_ptr<CPortListPage> page;
        std::atomic<bool> stop{false};
    };
    std::shared_ptr<Run> m_run;
};
