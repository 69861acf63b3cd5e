#include "webserver/ConnectionPoll.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <sys/epoll.h>
#include <unistd.h>

namespace {

constexpr int kEventsAtOnce = 64;

std::uint32_t EventsOf(bool read, bool write) {
    return (read ? EPOLLIN : 0u) | (write ? EPOLLOUT : 0u);
}

} // namespace

CConnectionPoll& CConnectionPoll::ForThisThread() {
    thread_local CConnectionPoll poll;
    return poll;
}

CConnectionPoll::CConnectionPoll() = default;

CConnectionPoll::~CConnectionPoll() {
    delete m_notifier.data();
    delete m_ticker.data();
    if (m_epoll >= 0)
        close(m_epoll);
}

QObject* CConnectionPoll::Owner() {
    // The application's thread: the application. Another serving thread: an object that goes when
    // that thread finishes.
    QCoreApplication* app = QCoreApplication::instance();
    if (app && app->thread() == QThread::currentThread())
        return app;
    auto* owner = new QObject;
    if (QThread* thread = QThread::currentThread())
        QObject::connect(thread, &QThread::finished, owner, &QObject::deleteLater, Qt::DirectConnection);
    return owner;
}

std::uint64_t CConnectionPoll::Add(int fd, IConnection& connection, bool read, bool write) {
    // Made with the first connection, and again at the next one when the system had no descriptor
    // for it then: a thread that once ran out still serves once descriptors are free.
    if (m_epoll < 0)
        m_epoll = epoll_create1(EPOLL_CLOEXEC);
    if (m_epoll < 0)
        return 0;
    if (!m_notifier) {
        m_notifier = new QSocketNotifier(m_epoll, QSocketNotifier::Read, Owner());
        QObject::connect(m_notifier, &QSocketNotifier::activated, m_notifier, [this] { Dispatch(); });
    }
    if (!m_ticker) {
        m_ticker = new QTimer(Owner());
        QObject::connect(m_ticker, &QTimer::timeout, m_ticker, [this] { Tick(); });
    }
    const std::uint64_t key = m_nextKey++;
    epoll_event event{};
    event.events = EventsOf(read, write);
    event.data.u64 = key;
    if (epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event) != 0)
        return 0;
    m_connections[key] = Entry{&connection, fd};
    if (!m_ticker->isActive())
        m_ticker->start(kTickMs);
    return key;
}

void CConnectionPoll::Watch(int fd, std::uint64_t key, bool read, bool write) {
    epoll_event event{};
    event.events = EventsOf(read, write);
    event.data.u64 = key;
    epoll_ctl(m_epoll, EPOLL_CTL_MOD, fd, &event);
}

void CConnectionPoll::Remove(std::uint64_t key) {
    if (m_connections.erase(key) > 0 && m_connections.empty() && m_ticker)
        m_ticker->stop();
}

void CConnectionPoll::DeleteLater(QObject* object) {
    m_ended.emplace_back(object);
    if (m_rounds > 0 || m_reapPosted)
        return;
    m_reapPosted = true;
    QTimer::singleShot(0, m_notifier ? static_cast<QObject*>(m_notifier) : QCoreApplication::instance(),
                       [this] {
                           m_reapPosted = false;
                           Reap();
                       });
}

void CConnectionPoll::Reap() {
    std::vector<QPointer<QObject>> ended;
    ended.swap(m_ended);
    for (QPointer<QObject>& object : ended)
        delete object.data(); // one its owner deleted meanwhile is null
}

void CConnectionPoll::Dispatch() {
    epoll_event events[kEventsAtOnce];
    const int n = epoll_wait(m_epoll, events, kEventsAtOnce, 0);
    ++m_rounds;
    for (int i = 0; i < n; ++i) {
        // A connection that ended during this round is no longer found. (The event is packed: its
        // key is copied out before use.)
        const std::uint64_t key = events[i].data.u64;
        const auto found = m_connections.find(key);
        if (found == m_connections.end())
            continue;
        const std::uint32_t what = events[i].events;
        const bool hungUp = (what & (EPOLLHUP | EPOLLERR)) != 0;
        found->second.connection->OnReady((what & (EPOLLIN | EPOLLHUP | EPOLLERR | EPOLLRDHUP)) != 0,
                                          (what & (EPOLLOUT | EPOLLERR)) != 0, hungUp);
        if (!hungUp)
            continue;
        // A hang-up stays reported until the descriptor is closed: one whose connection goes on
        // leaves the set instead of waking this thread again and again.
        const auto still = m_connections.find(key);
        if (still != m_connections.end())
            epoll_ctl(m_epoll, EPOLL_CTL_DEL, still->second.fd, nullptr);
    }
    --m_rounds;
    if (m_rounds == 0)
        Reap();
}

void CConnectionPoll::Tick() {
    std::vector<std::uint64_t> keys;
    keys.reserve(m_connections.size());
    for (const auto& entry : m_connections)
        keys.push_back(entry.first);
    ++m_rounds;
    for (const std::uint64_t key : keys) {
        const auto found = m_connections.find(key);
        if (found != m_connections.end())
            found->second.connection->OnTick();
    }
    --m_rounds;
    if (m_rounds == 0)
        Reap();
}

bool CConnectionPoll::CWatch::Start(int fd, IConnection& connection) {
    Stop();
    m_reading = true;
    m_writing = false;
    m_key = ForThisThread().Add(fd, connection, m_reading, m_writing);
    m_fd = m_key ? fd : -1;
    return m_key != 0;
}

void CConnectionPoll::CWatch::Set(bool read, bool write) {
    if ((read == m_reading && write == m_writing) || !m_key)
        return;
    m_reading = read;
    m_writing = write;
    ForThisThread().Watch(m_fd, m_key, m_reading, m_writing);
}

void CConnectionPoll::CWatch::Stop() {
    if (!m_key)
        return;
    ForThisThread().Remove(m_key);
    m_key = 0;
    m_fd = -1;
}
