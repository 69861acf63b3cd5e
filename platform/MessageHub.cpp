#include "platform/MessageHub.h"
#include "platform/MessageRecorder.h"

#include "platform/WindowTable.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <QTimerEvent>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace platform::Internal {

namespace {

using Clock = std::chrono::steady_clock;

// One message on the wire; WM_COPYDATA bytes follow the header in the same packet.
struct Frame {
    std::uint32_t kind;
    std::uint32_t flags;
    std::uint64_t call;
    std::int32_t hwnd;
    std::uint32_t message;
    std::uint64_t wParam;
    std::int64_t lParam; // the result in a reply
    std::uint64_t dwData;
    std::uint32_t cbData;
    std::uint32_t reserved;
};
static_assert(sizeof(Frame) == 56);

enum FrameKind : std::uint32_t { kPost = 1, kSend = 2, kReply = 3 };
constexpr std::uint32_t kHasCopyData = 1; // in a send
constexpr std::uint32_t kHandled = 1;     // in a reply: the window existed and its procedure ran

// Posts a process may have waiting for a peer whose socket is full (the Win32 queue limit).
constexpr std::size_t kMaxQueuedPosts = 10000;

class Connection;

// A send waiting for its result; the waiter's context mutex guards the fields.
struct PendingCall {
    std::shared_ptr<ThreadContext> waiter;
    std::weak_ptr<Connection> via;
    bool done = false;
    bool handled = false;
    LRESULT result = 0;
};

// A send queued for the thread of its window.
struct InboundSend {
    HWND hwnd = 0;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    bool hasCopyData = false;
    ULONG_PTR dwData = 0;
    std::string bytes;
    std::int32_t senderPid = 0;
    std::shared_ptr<PendingCall> local;     // the reply goes to a thread of this process,
    std::shared_ptr<Connection> connection; // or back over this connection
    std::uint64_t call = 0;
};

} // namespace

struct ThreadContext {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<InboundSend> sends;
    bool drainPosted = false;
    bool alive = true;
    QObject* dispatcher = nullptr;
    // Dispatcher's thread only: Qt timer id -> (window, our timer id).
    std::map<int, std::pair<HWND, UINT_PTR>> timers;
};

namespace {

const QEvent::Type kDrainEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kMessageEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

struct MessageEvent : QEvent {
    MessageEvent(HWND h, UINT m, WPARAM w, LPARAM l, std::int32_t sender)
        : QEvent(kMessageEvent), hwnd(h), message(m), wParam(w), lParam(l), senderPid(sender) {}
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::int32_t senderPid;
};

thread_local std::int32_t t_senderPid = 0;

class SenderScope {
public:
    explicit SenderScope(std::int32_t pid) : m_saved(t_senderPid) { t_senderPid = pid; }
    ~SenderScope() { t_senderPid = m_saved; }
    SenderScope(const SenderScope&) = delete;
    SenderScope& operator=(const SenderScope&) = delete;

private:
    std::int32_t m_saved;
};

// One socket to a peer process. Frames that do not fit into the socket wait in a queue that the
// I/O thread flushes, so a writer never blocks.
class Connection {
public:
    Connection(int fd, std::int32_t peerPid) : m_fd(fd), m_peerPid(peerPid) {}
    ~Connection() { close(m_fd); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    int Fd() const { return m_fd; }
    std::int32_t PeerPid() const { return m_peerPid; }

    // False when the connection is dead, or (limited) when too many frames wait already.
    // needWake is set when the I/O thread must start watching for room in the socket.
    bool Write(std::string frame, bool limited, bool& needWake) {
        std::lock_guard lock(m_mutex);
        needWake = false;
        if (m_dead)
            return false;
        if (!m_queue.empty()) {
            if (limited && m_queue.size() >= kMaxQueuedPosts)
                return false;
            m_queue.push_back(std::move(frame));
            return true;
        }
        ssize_t n = send(m_fd, frame.data(), frame.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n == static_cast<ssize_t>(frame.size()))
            return true;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS)) {
            m_queue.push_back(std::move(frame));
            needWake = true;
            return true;
        }
        if (n < 0 && errno == EMSGSIZE)
            return false;
        m_dead = true;
        return false;
    }

    bool HasQueued() {
        std::lock_guard lock(m_mutex);
        return !m_queue.empty() && !m_dead;
    }

    // I/O thread: sends what waits until the socket is full again.
    void Flush() {
        std::lock_guard lock(m_mutex);
        while (!m_queue.empty() && !m_dead) {
            const std::string& f = m_queue.front();
            ssize_t n = send(m_fd, f.data(), f.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n == static_cast<ssize_t>(f.size())) {
                m_queue.pop_front();
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS))
                return;
            m_dead = true;
        }
    }

    void MarkDead() {
        std::lock_guard lock(m_mutex);
        m_dead = true;
        m_queue.clear();
    }
    bool Dead() {
        std::lock_guard lock(m_mutex);
        return m_dead;
    }

private:
    int m_fd;
    std::int32_t m_peerPid;
    std::mutex m_mutex;
    std::deque<std::string> m_queue;
    bool m_dead = false;
};

std::string MakeFrame(const Frame& header, std::string_view bytes = {}) {
    std::string f(sizeof(Frame) + bytes.size(), '\0');
    std::memcpy(f.data(), &header, sizeof header);
    if (!bytes.empty())
        std::memcpy(f.data() + sizeof header, bytes.data(), bytes.size());
    return f;
}

std::string EndpointName(const ProcessIdentity& p) {
    return std::to_string(p.pid) + "-" + std::to_string(p.start);
}

// A socket address for a file of the windows folder, however long the folder's path: through the
// folder's descriptor.
sockaddr_un EndpointAddress(int dirFd, const std::string& name) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "/proc/self/fd/%d/%s", dirFd, name.c_str());
    return addr;
}

class Hub;
void DeliverSend(InboundSend send);
void ProcessPending(const std::shared_ptr<ThreadContext>& context);

// Receives, on its thread, the wake-ups for queued sends, posted messages and timer ticks.
class Dispatcher : public QObject {
public:
    explicit Dispatcher(ThreadContext* context) : m_context(context) {}
    bool event(QEvent* e) override;

private:
    ThreadContext* m_context;
};

class Hub {
public:
    static Hub& Get() {
        // Lives until the process ends: its I/O thread may be reading while static objects go.
        static Hub* hub = new Hub;
        return *hub;
    }

    std::shared_ptr<ThreadContext> CurrentContext();

    std::shared_ptr<WindowEntry> Find(HWND id) {
        std::lock_guard lock(m_mutex);
        auto it = m_windows.find(id);
        return it == m_windows.end() ? nullptr : it->second;
    }

    std::shared_ptr<WindowEntry> Attach(QObject* owner, WindowProcedure procedure);
    void Detach(const std::shared_ptr<WindowEntry>& entry);
    // A thread that ends takes its windows with it.
    void DetachThreadWindows(const ThreadContext* context) {
        std::vector<std::shared_ptr<WindowEntry>> windows;
        {
            std::lock_guard lock(m_mutex);
            for (const auto& [id, entry] : m_windows)
                if (entry->context.get() == context)
                    windows.push_back(entry);
        }
        for (auto& entry : windows)
            Detach(entry);
    }
    HWND WindowOf(const QObject* object) {
        std::lock_guard lock(m_mutex);
        for (const auto& [id, entry] : m_windows)
            if (entry->owner == object)
                return id;
        return 0;
    }

    BOOL Post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    bool Send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, DWORD timeoutMs,
              LRESULT& result);

    // Queues a send for a thread of this process; false when that thread has ended.
    static bool Enqueue(const std::shared_ptr<ThreadContext>& context, InboundSend&& send);
    static bool PostLocal(const std::shared_ptr<WindowEntry>& entry, UINT message, WPARAM wParam,
                          LPARAM lParam, std::int32_t senderPid);
    void Reply(const std::shared_ptr<Connection>& connection, std::uint64_t call, bool handled,
               LRESULT result);

private:
    Hub() = default;
    bool StartIo();
    bool StartListening();
    std::shared_ptr<Connection> ConnectTo(const ProcessIdentity& peer);
    // The connection to the process that owns a window of another process; null when it is gone.
    std::shared_ptr<Connection> ConnectToOwner(HWND hwnd);
    bool WriteFrame(const std::shared_ptr<Connection>& connection, std::string frame, bool limited);
    void Wake();
    void IoLoop();
    void ReadFrames(const std::shared_ptr<Connection>& connection, std::vector<char>& buffer);
    void HandleFrame(const std::shared_ptr<Connection>& connection, const Frame& frame,
                     std::string_view bytes);
    void DropConnection(const std::shared_ptr<Connection>& connection);
    // Waits for the call's result, serving this thread's own sends meanwhile; false on time-out or
    // when the window went. call is the id of a call to another process (0 within this one).
    bool Wait(const std::shared_ptr<ThreadContext>& context, const std::shared_ptr<PendingCall>& pending,
              UINT flags, DWORD timeoutMs, std::uint64_t call, LRESULT& result);

    std::mutex m_mutex;
    std::unordered_map<HWND, std::shared_ptr<WindowEntry>> m_windows;
    std::map<std::pair<std::int32_t, std::uint64_t>, std::shared_ptr<Connection>> m_outgoing;
    std::vector<std::shared_ptr<Connection>> m_connections; // every live one, for the I/O thread
    std::unordered_map<std::uint64_t, std::shared_ptr<PendingCall>> m_pending;
    std::uint64_t m_nextCall = 1;
    int m_wakeFd = -1;
    int m_listenFd = -1;
    int m_dirFd = -1;
    std::string m_endpoint;
    bool m_ioStarted = false;
};

// Per-thread context, created on first use on that thread and retired when the thread ends.
struct ContextHolder {
    std::shared_ptr<ThreadContext> context;
    ~ContextHolder() {
        if (!context)
            return;
        Hub::Get().DetachThreadWindows(context.get());
        std::deque<InboundSend> orphans;
        {
            std::lock_guard lock(context->mutex);
            context->alive = false;
            orphans.swap(context->sends);
        }
        for (auto& send : orphans) {
            send.hwnd = 0; // answered as "window gone"
            DeliverSend(std::move(send));
        }
        delete context->dispatcher; // on its own thread; drops its queued events and timers
        context->dispatcher = nullptr;
    }
};

thread_local ContextHolder t_context;

std::shared_ptr<ThreadContext> Hub::CurrentContext() {
    if (!t_context.context) {
        auto context = std::make_shared<ThreadContext>();
        context->dispatcher = new Dispatcher(context.get());
        t_context.context = context;
    }
    return t_context.context;
}

LRESULT CallProcedure(const std::shared_ptr<WindowEntry>& entry, UINT message, WPARAM wParam, LPARAM lParam,
                      std::int32_t senderPid) {
    if (!entry->attached.load())
        return 0;
    std::shared_ptr<WindowProcedure> procedure = entry->procedure; // survives a Detach inside
    SenderScope scope(senderPid);
    return procedure && *procedure ? (*procedure)(message, wParam, lParam) : 0;
}

// Runs a queued send on the current thread (its window's) and answers its sender.
void DeliverSend(InboundSend send) {
    Hub& hub = Hub::Get();
    bool handled = false;
    LRESULT result = 0;
    if (auto entry = send.hwnd ? hub.Find(send.hwnd) : nullptr) {
        if (entry->context != t_context.context) {
            // The send was queued to another thread than the window's; hand it on.
            auto target = entry->context;
            if (Hub::Enqueue(target, std::move(send)))
                return;
        } else {
            COPYDATASTRUCT copy{send.dwData, static_cast<DWORD>(send.bytes.size()), send.bytes.data()};
            LPARAM lParam = send.hasCopyData ? reinterpret_cast<LPARAM>(&copy) : send.lParam;
            result = CallProcedure(entry, send.message, send.wParam, lParam, send.senderPid);
            handled = true;
        }
    }
    if (send.local) {
        auto& pending = send.local;
        std::lock_guard lock(pending->waiter->mutex);
        pending->done = true;
        pending->handled = handled;
        pending->result = result;
        pending->waiter->wake.notify_all();
    } else if (send.connection) {
        hub.Reply(send.connection, send.call, handled, result);
    }
}

// Runs every send queued for the current thread.
void ProcessPending(const std::shared_ptr<ThreadContext>& context) {
    for (;;) {
        InboundSend send;
        {
            std::lock_guard lock(context->mutex);
            if (context->sends.empty())
                return;
            send = std::move(context->sends.front());
            context->sends.pop_front();
        }
        DeliverSend(std::move(send));
    }
}

bool Dispatcher::event(QEvent* e) {
    if (e->type() == kDrainEvent) {
        std::shared_ptr<ThreadContext> context = t_context.context;
        if (!context || context.get() != m_context)
            return true;
        {
            std::lock_guard lock(context->mutex);
            context->drainPosted = false;
        }
        ProcessPending(context);
        return true;
    }
    if (e->type() == kMessageEvent) {
        auto* m = static_cast<MessageEvent*>(e);
        auto entry = Hub::Get().Find(m->hwnd);
        if (entry && entry->context.get() == m_context)
            CallProcedure(entry, m->message, m->wParam, m->lParam, m->senderPid);
        return true;
    }
    if (e->type() == QEvent::Timer) {
        auto it = m_context->timers.find(static_cast<QTimerEvent*>(e)->timerId());
        if (it == m_context->timers.end())
            return true;
        auto [hwnd, id] = it->second;
        auto entry = Hub::Get().Find(hwnd);
        if (entry && entry->context.get() == m_context)
            CallProcedure(entry, WM_TIMER, id, 0, getpid());
        return true;
    }
    return QObject::event(e);
}

bool Hub::Enqueue(const std::shared_ptr<ThreadContext>& context, InboundSend&& send) {
    std::lock_guard lock(context->mutex);
    if (!context->alive)
        return false;
    context->sends.push_back(std::move(send));
    if (!context->drainPosted && context->dispatcher) {
        context->drainPosted = true;
        // Sent messages go before posted ones, as the thread's next turn of its event loop.
        QCoreApplication::postEvent(context->dispatcher, new QEvent(kDrainEvent), Qt::HighEventPriority);
    }
    context->wake.notify_all();
    return true;
}

bool Hub::PostLocal(const std::shared_ptr<WindowEntry>& entry, UINT message, WPARAM wParam, LPARAM lParam,
                    std::int32_t senderPid) {
    auto& context = entry->context;
    std::lock_guard lock(context->mutex);
    if (!context->alive || !context->dispatcher || !entry->attached.load())
        return false;
    QCoreApplication::postEvent(context->dispatcher,
                                new MessageEvent(entry->id, message, wParam, lParam, senderPid));
    return true;
}

std::shared_ptr<WindowEntry> Hub::Attach(QObject* owner, WindowProcedure procedure) {
    if (owner && owner->thread() != QThread::currentThread())
        return nullptr;
    WindowTable* table = WindowTable::Get();
    if (!table || !StartListening())
        return nullptr;
    HWND id = table->Allocate();
    if (id == 0)
        return nullptr;
    auto entry = std::make_shared<WindowEntry>();
    entry->id = id;
    entry->owner = owner;
    entry->context = CurrentContext();
    entry->procedure = std::make_shared<WindowProcedure>(std::move(procedure));
    {
        std::lock_guard lock(m_mutex);
        m_windows[id] = entry;
    }
    if (owner) {
        std::weak_ptr<WindowEntry> weak = entry;
        entry->ownerGone = QObject::connect(owner, &QObject::destroyed, [weak] {
            if (auto e = weak.lock())
                Hub::Get().Detach(e);
        });
    }
    return entry;
}

void Hub::Detach(const std::shared_ptr<WindowEntry>& entry) {
    if (!entry || !entry->attached.exchange(false))
        return;
    {
        std::lock_guard lock(m_mutex);
        m_windows.erase(entry->id);
    }
    if (WindowTable* table = WindowTable::Get())
        table->Release(entry->id);
    QObject::disconnect(entry->ownerGone);
    // Timers belong to the window's thread's dispatcher.
    auto stopTimers = [entry] {
        auto& context = entry->context;
        for (auto [id, qtId] : entry->timers) {
            if (context->dispatcher)
                context->dispatcher->killTimer(qtId);
            context->timers.erase(qtId);
        }
        entry->timers.clear();
    };
    if (entry->context == t_context.context)
        stopTimers();
    else if (std::lock_guard lock(entry->context->mutex); entry->context->alive && entry->context->dispatcher)
        QMetaObject::invokeMethod(entry->context->dispatcher, stopTimers, Qt::QueuedConnection);
}

bool Hub::StartIo() {
    // With m_mutex held.
    if (m_ioStarted)
        return true;
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0)
        return false;
    std::string dir = WindowsDir();
    m_dirFd = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (m_dirFd < 0)
        return false;
    m_ioStarted = true;
    std::thread([this] { IoLoop(); }).detach();
    return true;
}

bool Hub::StartListening() {
    std::lock_guard lock(m_mutex);
    if (m_listenFd >= 0)
        return true;
    if (!StartIo())
        return false;
    // Endpoints of processes that died are left behind; clear them before adding ours.
    if (DIR* d = opendir(WindowsDir().c_str())) {
        while (dirent* e = readdir(d)) {
            int pid = 0;
            unsigned long long start = 0;
            char tail = 0;
            if (std::sscanf(e->d_name, "%d-%llu%c", &pid, &start, &tail) == 2 &&
                !IsProcessAlive({pid, start}))
                unlinkat(dirfd(d), e->d_name, 0);
        }
        closedir(d);
    }
    ProcessIdentity self = SelfIdentity();
    m_endpoint = EndpointName(self);
    int s = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s < 0)
        return false;
    sockaddr_un addr = EndpointAddress(m_dirFd, m_endpoint);
    unlinkat(m_dirFd, m_endpoint.c_str(), 0);
    if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(s, 128) != 0) {
        close(s);
        return false;
    }
    fchmodat(m_dirFd, m_endpoint.c_str(), 0600, 0);
    m_listenFd = s;
    static std::string s_path;
    s_path = WindowsDir() + "/" + m_endpoint;
    std::atexit([] { unlink(s_path.c_str()); });
    Wake();
    return true;
}

void Hub::Wake() {
    std::uint64_t one = 1;
    if (m_wakeFd >= 0)
        (void)!write(m_wakeFd, &one, sizeof one);
}

std::shared_ptr<Connection> Hub::ConnectTo(const ProcessIdentity& peer) {
    std::lock_guard lock(m_mutex);
    auto key = std::make_pair(peer.pid, peer.start);
    if (auto it = m_outgoing.find(key); it != m_outgoing.end()) {
        if (!it->second->Dead())
            return it->second;
        m_outgoing.erase(it);
    }
    if (!StartIo())
        return nullptr;
    int s = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s < 0)
        return nullptr;
    sockaddr_un addr = EndpointAddress(m_dirFd, EndpointName(peer));
    // A full backlog (EAGAIN) means a peer that does not take connections: the same as no peer.
    if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(s);
        return nullptr;
    }
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(s, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != geteuid() ||
        cred.pid != peer.pid) {
        close(s);
        return nullptr;
    }
    auto connection = std::make_shared<Connection>(s, peer.pid);
    m_outgoing[key] = connection;
    m_connections.push_back(connection);
    Wake();
    return connection;
}

std::shared_ptr<Connection> Hub::ConnectToOwner(HWND hwnd) {
    WindowTable* table = WindowTable::Get();
    auto owner = table ? table->Owner(hwnd) : std::nullopt;
    if (!owner || *owner == SelfIdentity())
        return nullptr;
    return ConnectTo(*owner);
}

bool Hub::WriteFrame(const std::shared_ptr<Connection>& connection, std::string frame, bool limited) {
    bool needWake = false;
    bool ok = connection->Write(std::move(frame), limited, needWake);
    if (needWake)
        Wake();
    return ok;
}

void Hub::Reply(const std::shared_ptr<Connection>& connection, std::uint64_t call, bool handled,
                LRESULT result) {
    Frame f{};
    f.kind = kReply;
    f.flags = handled ? kHandled : 0;
    f.call = call;
    f.lParam = result;
    WriteFrame(connection, MakeFrame(f), false);
}

void Hub::IoLoop() {
    std::vector<char> buffer(sizeof(Frame) + kMaxCopyData + 1);
    std::vector<pollfd> fds;
    std::vector<std::shared_ptr<Connection>> polled;
    for (;;) {
        int listenFd;
        {
            std::lock_guard lock(m_mutex);
            listenFd = m_listenFd;
            polled = m_connections;
        }
        fds.clear();
        fds.push_back({m_wakeFd, POLLIN, 0});
        fds.push_back({listenFd, POLLIN, 0});
        for (auto& c : polled)
            fds.push_back({c->Fd(), static_cast<short>(POLLIN | (c->HasQueued() ? POLLOUT : 0)), 0});
        int r = poll(fds.data(), fds.size(), -1);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        if (fds[0].revents & POLLIN) {
            std::uint64_t v;
            (void)!read(m_wakeFd, &v, sizeof v);
        }
        if (listenFd >= 0 && (fds[1].revents & POLLIN)) {
            for (;;) {
                int c = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (c < 0)
                    break;
                ucred cred{};
                socklen_t len = sizeof cred;
                // Only processes of the same user may talk to our windows.
                if (getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != geteuid()) {
                    close(c);
                    continue;
                }
                std::lock_guard lock(m_mutex);
                m_connections.push_back(std::make_shared<Connection>(c, cred.pid));
            }
        }
        for (std::size_t i = 0; i < polled.size(); ++i) {
            short ev = fds[i + 2].revents;
            if (ev & POLLOUT)
                polled[i]->Flush();
            if (ev & POLLIN)
                ReadFrames(polled[i], buffer);
            else if (ev & (POLLHUP | POLLERR | POLLNVAL))
                polled[i]->MarkDead();
            if (polled[i]->Dead())
                DropConnection(polled[i]);
        }
    }
}

void Hub::ReadFrames(const std::shared_ptr<Connection>& connection, std::vector<char>& buffer) {
    // A bounded number per turn, so that one busy peer does not starve the others.
    for (int i = 0; i < 256; ++i) {
        iovec iov{buffer.data(), buffer.size()};
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        ssize_t n = recvmsg(connection->Fd(), &msg, MSG_DONTWAIT);
        if (n < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                connection->MarkDead();
            return;
        }
        if (n == 0) {
            connection->MarkDead();
            return;
        }
        Frame f;
        if (static_cast<std::size_t>(n) < sizeof f || (msg.msg_flags & MSG_TRUNC))
            continue; // not one of ours; dropped
        std::memcpy(&f, buffer.data(), sizeof f);
        if (f.cbData > kMaxCopyData || static_cast<std::size_t>(n) != sizeof f + f.cbData)
            continue;
        HandleFrame(connection, f, std::string_view(buffer.data() + sizeof f, f.cbData));
    }
}

void Hub::HandleFrame(const std::shared_ptr<Connection>& connection, const Frame& f, std::string_view bytes) {
    switch (f.kind) {
    case kPost:
        if (auto entry = Find(f.hwnd))
            PostLocal(entry, f.message, f.wParam, f.lParam, connection->PeerPid());
        break;
    case kSend: {
        auto entry = Find(f.hwnd);
        InboundSend send;
        send.hwnd = f.hwnd;
        send.message = f.message;
        send.wParam = f.wParam;
        send.lParam = f.lParam;
        send.hasCopyData = (f.flags & kHasCopyData) != 0;
        send.dwData = f.dwData;
        send.bytes.assign(bytes);
        send.senderPid = connection->PeerPid();
        send.connection = connection;
        send.call = f.call;
        if (!entry || !Enqueue(entry->context, std::move(send)))
            Reply(connection, f.call, false, 0);
        break;
    }
    case kReply: {
        std::shared_ptr<PendingCall> pending;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_pending.find(f.call);
            if (it == m_pending.end())
                break; // its sender gave up waiting
            pending = it->second;
            m_pending.erase(it);
        }
        std::lock_guard lock(pending->waiter->mutex);
        pending->done = true;
        pending->handled = (f.flags & kHandled) != 0;
        pending->result = static_cast<LRESULT>(f.lParam);
        pending->waiter->wake.notify_all();
        break;
    }
    default:
        break;
    }
}

void Hub::DropConnection(const std::shared_ptr<Connection>& connection) {
    std::vector<std::shared_ptr<PendingCall>> failed;
    {
        std::lock_guard lock(m_mutex);
        std::erase(m_connections, connection);
        for (auto it = m_outgoing.begin(); it != m_outgoing.end();)
            it = it->second == connection ? m_outgoing.erase(it) : std::next(it);
        for (auto it = m_pending.begin(); it != m_pending.end();) {
            if (it->second->via.lock() == connection) {
                failed.push_back(it->second);
                it = m_pending.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& pending : failed) {
        std::lock_guard lock(pending->waiter->mutex);
        pending->done = true;
        pending->handled = false;
        pending->waiter->wake.notify_all();
    }
}

bool Hub::Wait(const std::shared_ptr<ThreadContext>& context, const std::shared_ptr<PendingCall>& pending,
               UINT flags, DWORD timeoutMs, std::uint64_t call, LRESULT& result) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock lock(context->mutex);
    for (;;) {
        if (pending->done) {
            result = pending->handled ? pending->result : 0;
            return pending->handled;
        }
        // Sends to this thread's own windows are served while it waits.
        if (!(flags & SMTO_BLOCK) && !context->sends.empty()) {
            InboundSend send = std::move(context->sends.front());
            context->sends.pop_front();
            lock.unlock();
            DeliverSend(std::move(send));
            lock.lock();
            continue;
        }
        if (timeoutMs == INFINITE) {
            context->wake.wait(lock);
        } else if (context->wake.wait_until(lock, deadline) == std::cv_status::timeout && !pending->done &&
                   ((flags & SMTO_BLOCK) || context->sends.empty())) {
            lock.unlock();
            if (call) {
                std::lock_guard hubLock(m_mutex);
                m_pending.erase(call); // a late reply is dropped
            }
            return false;
        }
    }
}

BOOL Hub::Post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA || hwnd == 0)
        return FALSE;
    if (auto entry = Find(hwnd))
        return PostLocal(entry, message, wParam, lParam, SelfIdentity().pid) ? TRUE : FALSE;
    auto connection = ConnectToOwner(hwnd);
    if (!connection)
        return FALSE;
    Frame f{};
    f.kind = kPost;
    f.hwnd = hwnd;
    f.message = message;
    f.wParam = wParam;
    f.lParam = lParam;
    return WriteFrame(connection, MakeFrame(f), true) ? TRUE : FALSE;
}

bool Hub::Send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, DWORD timeoutMs,
               LRESULT& result) {
    result = 0;
    if (hwnd == 0)
        return false;
    const COPYDATASTRUCT* copy =
        message == WM_COPYDATA ? reinterpret_cast<const COPYDATASTRUCT*>(lParam) : nullptr;
    if (copy && (copy->cbData > kMaxCopyData || (copy->cbData && !copy->lpData)))
        return false;
    auto context = CurrentContext();
    if (auto entry = Find(hwnd)) {
        if (entry->context == context) {
            result = CallProcedure(entry, message, wParam, lParam, SelfIdentity().pid);
            return true;
        }
        auto pending = std::make_shared<PendingCall>();
        pending->waiter = context;
        InboundSend send;
        send.hwnd = hwnd;
        send.message = message;
        send.wParam = wParam;
        send.lParam = lParam;
        if (copy) {
            send.hasCopyData = true;
            send.dwData = copy->dwData;
            send.bytes.assign(static_cast<const char*>(copy->lpData), copy->cbData);
        }
        send.senderPid = SelfIdentity().pid;
        send.local = pending;
        return Enqueue(entry->context, std::move(send)) &&
               Wait(context, pending, flags, timeoutMs, 0, result);
    }
    auto connection = ConnectToOwner(hwnd);
    if (!connection)
        return false;
    auto pending = std::make_shared<PendingCall>();
    pending->waiter = context;
    pending->via = connection;
    Frame f{};
    f.kind = kSend;
    f.hwnd = hwnd;
    f.message = message;
    f.wParam = wParam;
    f.lParam = lParam;
    std::string_view bytes;
    if (copy) {
        f.flags = kHasCopyData;
        f.dwData = copy->dwData;
        f.cbData = copy->cbData;
        f.lParam = 0;
        bytes = std::string_view(static_cast<const char*>(copy->lpData), copy->cbData);
    }
    {
        std::lock_guard lock(m_mutex);
        f.call = m_nextCall++;
        m_pending[f.call] = pending;
    }
    if (!WriteFrame(connection, MakeFrame(f, bytes), false)) {
        std::lock_guard lock(m_mutex);
        m_pending.erase(f.call);
        return false;
    }
    return Wait(context, pending, flags, timeoutMs, f.call, result);
}

} // namespace

std::shared_ptr<WindowEntry> AttachWindow(QObject* owner, WindowProcedure procedure) {
    return Hub::Get().Attach(owner, std::move(procedure));
}

void DetachWindow(const std::shared_ptr<WindowEntry>& entry) {
    Hub::Get().Detach(entry);
}

} // namespace platform::Internal

namespace platform {

using Internal::Hub;

BOOL IsWindow(HWND window) {
    if (window == 0)
        return FALSE;
    if (Hub::Get().Find(window))
        return TRUE;
    Internal::WindowTable* table = Internal::WindowTable::Get();
    auto owner = table ? table->Owner(window) : std::nullopt;
    return owner && *owner != Internal::SelfIdentity() && Internal::IsProcessAlive(*owner) ? TRUE : FALSE;
}

std::int32_t GetWindowProcessId(HWND window) {
    if (!IsWindow(window))
        return 0;
    if (Hub::Get().Find(window))
        return Internal::SelfIdentity().pid;
    auto owner = Internal::WindowTable::Get()->Owner(window);
    return owner ? owner->pid : 0;
}

BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    BOOL recorded = FALSE;
    if (Internal::RecordPost(window, message, wParam, lParam, recorded))
        return recorded;
    return Hub::Get().Post(window, message, wParam, lParam);
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    Hub::Get().Send(window, message, wParam, lParam, SMTO_NORMAL, INFINITE, result);
    return result;
}

LRESULT SendMessageTimeout(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags,
                           UINT timeoutMs, DWORD_PTR* result) {
    LRESULT r = 0;
    bool ok = Hub::Get().Send(window, message, wParam, lParam, flags, timeoutMs, r);
    if (ok && result)
        *result = static_cast<DWORD_PTR>(r);
    return ok ? TRUE : FALSE;
}

std::int32_t MessageSenderPid() {
    return Internal::t_senderPid;
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapseMs) {
    auto entry = Hub::Get().Find(window);
    if (!entry || entry->context != Internal::t_context.context || !entry->context->dispatcher)
        return 0;
    auto& context = *entry->context;
    if (auto it = entry->timers.find(id); it != entry->timers.end()) {
        context.dispatcher->killTimer(it->second);
        context.timers.erase(it->second);
        entry->timers.erase(it);
    }
    int qtId = context.dispatcher->startTimer(std::chrono::milliseconds(std::max<UINT>(elapseMs, 10)),
                                              Qt::PreciseTimer);
    if (qtId == 0)
        return 0;
    entry->timers[id] = qtId;
    context.timers[qtId] = {window, id};
    return id ? id : 1;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
    auto entry = Hub::Get().Find(window);
    if (!entry || entry->context != Internal::t_context.context || !entry->context->dispatcher)
        return FALSE;
    auto it = entry->timers.find(id);
    if (it == entry->timers.end())
        return FALSE;
    entry->context->dispatcher->killTimer(it->second);
    entry->context->timers.erase(it->second);
    entry->timers.erase(it);
    return TRUE;
}

HWND WindowOf(const QObject* object) {
    return object ? Hub::Get().WindowOf(object) : 0;
}

QObject* WindowObject(HWND window) {
    auto entry = Hub::Get().Find(window);
    return entry ? entry->owner : nullptr;
}

} // namespace platform
