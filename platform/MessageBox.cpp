#include "platform/MessageBox.h"

#include "platform/PumpingWait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>

namespace platform {

namespace {

std::atomic<CMessageBoxRecorder*> g_recorder{nullptr};
std::atomic<Internal::MessageBoxPresenter> g_presenter{nullptr};

void WriteToStderr(const MessageBoxRecord& box) {
    std::fprintf(stderr, "%s: %s\n", box.caption.c_str(), box.text.c_str());
}

// On the GUI thread (or in a program without one).
int Show(const MessageBoxRecord& box) {
    if (CMessageBoxRecorder* recorder = g_recorder.load())
        return recorder->Record(box);
    if (Internal::MessageBoxPresenter presenter = g_presenter.load())
        return presenter(box);
    WriteToStderr(box);
    return Internal::FirstButton(box.type);
}

// A worker's box on its way to the GUI thread. The worker waits for it to be taken up only so long;
// a box withdrawn by then is never shown later.
class WorkerBox {
public:
    explicit WorkerBox(MessageBoxRecord box) : m_box(std::move(box)) {}

    // GUI thread.
    void Run() {
        {
            std::lock_guard lock(m_mutex);
            if (m_state != State::Queued)
                return;
            m_state = State::Showing;
        }
        int answer = Show(m_box);
        std::lock_guard lock(m_mutex);
        m_answer = answer;
        m_state = State::Answered;
        m_changed.notify_all();
    }

    // The queued call was dropped without running (the application went first).
    void Dropped() {
        std::lock_guard lock(m_mutex);
        if (m_state == State::Queued) {
            m_state = State::Withdrawn;
            m_changed.notify_all();
        }
    }

    // Worker: the answer, or 0 when the GUI thread did not take the box up within pickupMs.
    int Await(unsigned pickupMs) {
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_for(lock, std::chrono::milliseconds(pickupMs),
                                [this] { return m_state != State::Queued; }))
            m_state = State::Withdrawn;
        if (m_state == State::Withdrawn) {
            lock.unlock();
            WriteToStderr(m_box);
            return 0;
        }
        // Shown: the user's answer ends it, or the application's quit, which ends the dialog's loop.
        m_changed.wait(lock, [this] { return m_state == State::Answered; });
        return m_answer;
    }

private:
    enum class State { Queued, Showing, Answered, Withdrawn };
    MessageBoxRecord m_box;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    State m_state = State::Queued;
    int m_answer = 0;
};

// Held by the queued call and its copies; the last one to go tells the box it will not run.
struct WorkerBoxTicket {
    explicit WorkerBoxTicket(std::shared_ptr<WorkerBox> b) : box(std::move(b)) {}
    ~WorkerBoxTicket() { box->Dropped(); }
    WorkerBoxTicket(const WorkerBoxTicket&) = delete;
    WorkerBoxTicket& operator=(const WorkerBoxTicket&) = delete;
    std::shared_ptr<WorkerBox> box;
};

// Worker: makes the box and its ticket and queues the call that shows it on the GUI thread. All the
// GUI thread reads of them is made here, before the queue hands them over (scripts/tsan.supp).
std::shared_ptr<WorkerBox> QueueWorkerBox(QCoreApplication* app, const MessageBoxRecord& box) {
    auto pending = std::make_shared<WorkerBox>(box);
    auto ticket = std::make_shared<WorkerBoxTicket>(pending);
    QMetaObject::invokeMethod(
        app, [ticket] { ticket->box->Run(); }, Qt::QueuedConnection);
    return pending;
}

} // namespace

namespace Internal {

void SetMessageBoxPresenter(MessageBoxPresenter presenter) {
    g_presenter.store(presenter);
}

int FirstButton(UINT type) {
    switch (type & 0xF) {
    case MB_ABORTRETRYIGNORE:
        return IDABORT;
    case MB_YESNOCANCEL:
    case MB_YESNO:
        return IDYES;
    case MB_RETRYCANCEL:
        return IDRETRY;
    default:
        return IDOK;
    }
}

} // namespace Internal

int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
    MessageBoxRecord box{owner, text, caption, type};
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        return Show(box);
    return QueueWorkerBox(app, box)->Await(kWorkerBoxPickupMs);
}

CMessageBoxRecorder::CMessageBoxRecorder() {
    g_recorder.store(this);
}

CMessageBoxRecorder::~CMessageBoxRecorder() {
    CMessageBoxRecorder* self = this;
    g_recorder.compare_exchange_strong(self, nullptr);
}

void CMessageBoxRecorder::SetAnswer(int answer) {
    std::lock_guard lock(m_mutex);
    m_answer = answer;
}

std::vector<MessageBoxRecord> CMessageBoxRecorder::Records() const {
    std::lock_guard lock(m_mutex);
    return m_records;
}

std::vector<std::string> CMessageBoxRecorder::Texts() const {
    std::lock_guard lock(m_mutex);
    std::vector<std::string> texts;
    for (const MessageBoxRecord& record : m_records)
        texts.push_back(record.text);
    return texts;
}

int CMessageBoxRecorder::Record(const MessageBoxRecord& record) {
    std::lock_guard lock(m_mutex);
    m_records.push_back(record);
    m_changed.notify_all();
    return m_answer ? m_answer : Internal::FirstButton(record.type);
}

bool CMessageBoxRecorder::WaitForCount(std::size_t n, DWORD timeoutMs) const {
    std::unique_lock lock(m_mutex);
    return Internal::WaitPumping(lock, m_changed, timeoutMs, [&] { return m_records.size() >= n; });
}

} // namespace platform
