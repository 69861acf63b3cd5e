#include "settings/PopulateAvailableHttpPortsThread.h"

#include <QMetaObject>

void CPortListPage::Detach() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_page = nullptr;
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
                                                                     PortProbe probe, int userValue)
    : CThread(page.get(), userValue), m_run(std::make_shared<Run>()) {
    m_run->page = std::move(page);
    m_run->probe = std::move(probe);
}

CPopulateAvailableHttpPortsThread::~CPopulateAvailableHttpPortsThread() {
    m_run->stop = true;
    StopAndWaitForEnd();
}

void CPopulateAvailableHttpPortsThread::OnKill() {
    m_run->stop = true;
}

DWORD CPopulateAvailableHttpPortsThread::ThreadHandler() {
    const std::shared_ptr<Run> run = m_run;
    int proposal = 9000;
    for (int added = 0; added < kEntries; ++added) {
        do {
            if (run->stop || IsRunAbandoned())
                return 0;
            proposal = run->probe.findFreePort(proposal);
        } while (run->probe.inUse("127.0.0.1", proposal));
        if (run->stop)
            return 0;
        const std::string text = std::to_string(proposal);
        run->page->Post([text](IAvailablePortsPage& page) { page.AddPortText(text); });
    }
    run->page->Post([](IAvailablePortsPage& page) { page.SetStatusText("List populated."); });
    return 0;
}
