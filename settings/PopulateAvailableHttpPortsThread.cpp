/*
 * Runs the port list's worker and its link to the page. The thread asks the link's probe for
 * proposals, skips those in use, and posts each free one, then a status line. These posts are
 * queued calls that reach the page only while the link is attached. Detach clears the page pointer
 * and the probe, each under its own lock, so the thread ends at its next probe.
 */
#include "settings/PopulateAvailableHttpPortsThread.h"

#include <QMetaObject>

#include <utility>

void CPortListPage::Detach() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_page = nullptr;
    }
    PortProbe dropped;
    {
        std::lock_guard<std::mutex> lock(m_probeLock);
        // Taking the probe lock waits for any probe in progress; the emptied probe's functions are
        // destroyed only when dropped leaves scope, after that lock is released.
        dropped = std::exchange(m_probe, {});
    }
}

bool CPortListPage::FindFreePort(int previous, int& proposal) {
    std::lock_guard<std::mutex> lock(m_probeLock);
    if (!m_probe.findFreePort)
        return false;
    proposal = m_probe.findFreePort(previous);
    return true;
}

bool CPortListPage::IsPortInUse(const std::string& host, int port, bool& inUse) {
    std::lock_guard<std::mutex> lock(m_probeLock);
    if (!m_probe.inUse)
        return false;
    inUse = m_probe.inUse(host, port);
    return true;
}

void CPortListPage::Post(std::function<void(IAvailablePortsPage&)> call) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_page || !m_context)
        return;
    // The call holds the link, so the link outlives the thread and the page alike; the context's
    // deletion (on its own thread, after Detach) drops calls still queued.
    QMetaObject::invokeMethod(
        m_context.data(),
        [self = shared_from_this(), call = std::move(call)] {
            // The page is read under the lock but called outside it; a link detached before the
            // queued call runs gets nothing.
            IAvailablePortsPage* page = nullptr;
            {
                std::lock_guard<std::mutex> inner(self->m_lock);
                page = self->m_page;
            }
            if (page)
                call(*page);
        },
        Qt::QueuedConnection);
}

CPopulateAvailableHttpPortsThread::CPopulateAvailableHttpPortsThread(std::shared_ptr<CPortListPage> page,
                                                                     int userValue)
    : CThread(page.get(), userValue), m_run(std::make_shared<Run>()) {
    m_run->page = std::move(page);
}

CPopulateAvailableHttpPortsThread::~CPopulateAvailableHttpPortsThread() {
    // Set before waiting, so the handler returns at its next check instead of finishing the list.
    m_run->stop = true;
    StopAndWaitForEnd();
}

void CPopulateAvailableHttpPortsThread::OnKill() {
    m_run->stop = true;
}

DWORD CPopulateAvailableHttpPortsThread::ThreadHandler() {
    // The local copy keeps Run alive while a killed run goes on after this object is destroyed.
    const std::shared_ptr<Run> run = m_run;
    // One variable is both the previous value and the result, so each proposal follows the last;
    // 9000 is the first previous.
    int proposal = 9000;
    for (int added = 0; added < kEntries; ++added) {
        bool inUse = false;
        do {
            if (run->stop || IsRunAbandoned())
                return 0;
            // A detached link: the page and the window may be gone.
            if (!run->page->FindFreePort(proposal, proposal) ||
                !run->page->IsPortInUse("127.0.0.1", proposal, inUse))
                return 0;
        } while (inUse);
        if (run->stop)
            return 0;
        const std::string text = std::to_string(proposal);
        run->page->Post([text](IAvailablePortsPage& page) { page.AddPortText(text); });
    }
    run->page->Post([](IAvailablePortsPage& page) { page.SetStatusText("List populated."); });
    return 0;
}
