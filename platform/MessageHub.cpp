#include "platform/MessageHub.h"
#include "platform/MessageRecorder.h"

#include "platform/MessageFrame.h"
#include "platform/NamedObject.h"
#include "platform/WindowTable.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QSocketNotifier>
#include <QThread>
#include <QTimerEvent>

#include <algorithm>
#include <cerrno>
#include <chrono>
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
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace platform::Internal {

namespace {

// Posts a process may have waiting for a peer thread whose socket is full (the Win32 queue limit).
constexpr std::size_t kMaxQueuedPosts = 10000;
// Frames one connection may hand over per turn, so that one busy peer does not starve the others.
constexpr int kFramesPerTurn = 256;

// A peer thread's endpoint: its process and thread.
using PeerKey = std::tuple<std::int32_t, std::uint64_t, std::int32_t>;

PeerKey KeyOf(const WindowOwner& owner) {
    return {owner.process.pid, owner.process.start, owner.tid};
}

class Connection;

// Writes that found a full socket wait in their connection's queue; this thread sends them on as
// the sockets take them, so that no writer ever blocks.
class Flusher {
public:
    static Flusher& Get() {
        // Lives until the process ends: its thread may be polling while static objects go.
        static Flusher* flusher = new Flusher;
        return *flusher;
    }
    void Watch(const std::shared_ptr<Connection>& connection);

private:
    void Loop();

    std::mutex m_mutex;
    std::vector<std::shared_ptr<Connection>> m_watched;
    int m_wakeFd = -1;
    bool m_started = false;
};

// One socket to or from a peer process. Writers never block: a frame that does not fit waits in the
// queue that the flusher sends on.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(int fd, std::int32_t peerPid) : m_fd(fd), m_peerPid(peerPid) {}
    ~Connection() { close(m_fd); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    int Fd() const { return m_fd; }
    std::int32_t PeerPid() const { return m_peerPid; }

    // False when the connection is dead, or (limited) when too many frames wait already.
    bool Write(const char* data, std::size_t size, bool limited) {
        bool watch = false;
        {
            std::lock_guard lock(m_mutex);
            if (m_dead)
                return false;
            if (!m_queue.empty()) {
                if (limited && m_queue.size() >= kMaxQueuedPosts)
                    return false;
                m_queue.emplace_back(data, size);
                return true;
            }
            ssize_t n = send(m_fd, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n == static_cast<ssize_t>(size))
                return true;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS)) {
                m_queue.emplace_back(data, size);
                watch = true;
            } else {
                m_dead = true;
                return false;
            }
        }
        if (watch)
            Flusher::Get().Watch(shared_from_this());
        return true;
    }

    bool HasQueued() {
        std::lock_guard lock(m_mutex);
        return !m_queue.empty() && !m_dead;
    }

    // Flusher: sends what waits until the socket is full again.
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

void Flusher::Watch(const std::shared_ptr<Connection>& connection) {
    std::lock_guard lock(m_mutex);
    if (!m_started) {
        m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (m_wakeFd < 0) {
            connection->MarkDead(); // its frames could never leave
            return;
        }
        m_started = true;
        std::thread([this] { Loop(); }).detach();
    }
    m_watched.push_back(connection);
    std::uint64_t one = 1;
    (void)!write(m_wakeFd, &one, sizeof one);
}

void Flusher::Loop() {
    std::vector<std::shared_ptr<Connection>> polled;
    std::vector<pollfd> fds;
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            std::erase_if(m_watched, [](const std::shared_ptr<Connection>& c) { return !c->HasQueued(); });
            polled = m_watched;
        }
        fds.assign(1, pollfd{m_wakeFd, POLLIN, 0});
        for (auto& c : polled)
            fds.push_back({c->Fd(), POLLOUT, 0});
        if (poll(fds.data(), fds.size(), -1) < 0)
            continue; // EINTR; nothing else can fail with valid descriptors
        if (fds[0].revents & POLLIN) {
            std::uint64_t v;
            (void)!read(m_wakeFd, &v, sizeof v);
        }
        for (std::size_t i = 0; i < polled.size(); ++i) {
            short ev = fds[i + 1].revents;
            if (ev & POLLOUT)
                polled[i]->Flush();
            else if (ev & (POLLHUP | POLLERR | POLLNVAL))
                polled[i]->MarkDead();
        }
        polled.clear();
    }
}

// A send waiting for its result within this process; the waiter's context mutex guards the fields.
struct PendingCall {
    std::shared_ptr<ThreadContext> waiter;
    bool done = false;
    bool handled = false;
    LRESULT result = 0;
};

// A send of this process queued for the thread of its window.
struct InboundSend {
    HWND hwnd = 0;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    bool hasCopyData = false;
    ULONG_PTR dwData = 0;
    std::string bytes;
    std::int32_t senderPid = 0;
    std::shared_ptr<PendingCall> local;
};

// A thread's socket for messages from other processes, and the connections it accepted. Used on
// its thread only.
struct Endpoint {
    int listenFd = -1;
    std::string name; // in the windows folder
    std::vector<std::shared_ptr<Connection>> accepted;
    // Created once the thread has a Qt event dispatcher; children of the thread's dispatcher.
    bool notifiersReady = false;
    QSocketNotifier* listenNotifier = nullptr;
    std::map<const Connection*, QSocketNotifier*> notifiers;
};

} // namespace

struct ThreadContext {
    ~ThreadContext() {
        if (wakeFd >= 0)
            close(wakeFd);
    }
    std::mutex mutex;
    std::deque<InboundSend> sends;
    bool drainPosted = false;
    bool alive = true;
    // True while the thread sleeps in a send of its own; whoever queues for it then rings wakeFd.
    bool polling = false;
    int wakeFd = -1;
    QObject* dispatcher = nullptr;
    // Dispatcher's thread only: Qt timer id -> (window, our timer id).
    std::map<int, std::pair<HWND, UINT_PTR>> timers;
    // This thread only.
    std::int32_t tid = 0;
    std::unique_ptr<Endpoint> endpoint;
    std::map<PeerKey, std::shared_ptr<Connection>> sendConnections;
    std::uint64_t nextCall = 1;
    // Sends to other processes this thread waits for (nested ones among them) by call id, with the
    // connection each went out on and the reply an inner wait read for an outer one.
    struct OutstandingCall {
        const void* via = nullptr;
        std::optional<std::pair<bool, LRESULT>> reply;
    };
    std::map<std::uint64_t, OutstandingCall> calls;
};

namespace {

const QEvent::Type kDrainEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kMessageEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kBatchEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kSetupEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

struct PostedMessage {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::int32_t senderPid;
};

struct MessageEvent : QEvent {
    explicit MessageEvent(const PostedMessage& m) : QEvent(kMessageEvent), message(m) {}
    PostedMessage message;
};

// The posts one turn read from a socket, in their order.
struct BatchEvent : QEvent {
    explicit BatchEvent(std::vector<PostedMessage> m) : QEvent(kBatchEvent), messages(std::move(m)) {}
    std::vector<PostedMessage> messages;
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

std::string EndpointName(const ProcessIdentity& p, std::int32_t tid) {
    return std::to_string(p.pid) + "-" + std::to_string(p.start) + "-" + std::to_string(tid);
}

// A socket address for a file of the windows folder, however long the folder's path: through the
// folder's descriptor.
sockaddr_un EndpointAddress(int dirFd, const std::string& name) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "/proc/self/fd/%d/%s", dirFd, name.c_str());
    return addr;
}

// A frame as read from a socket: room for the largest, plus one byte to see a longer one.
char* ReceiveBuffer() {
    thread_local std::vector<char> buffer(kMaxFrameBytes + 1);
    return buffer.data();
}

enum class ReadResult { Frame, Empty, Dead, Dropped };

// Reads one packet. A packet that is no frame of ours is dropped (Dropped), never answered.
ReadResult ReadFrame(Connection& connection, Frame& frame) {
    char* buffer = ReceiveBuffer();
    for (;;) {
        // MSG_TRUNC: the packet's real length, so that a longer one is seen and not taken cut.
        ssize_t n = recv(connection.Fd(), buffer, kMaxFrameBytes + 1, MSG_DONTWAIT | MSG_TRUNC);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return ReadResult::Empty;
            connection.MarkDead();
            return ReadResult::Dead;
        }
        if (n == 0) {
            // The end of the connection, or an empty packet: only a hung-up peer with nothing left
            // to read is the end.
            pollfd p{connection.Fd(), POLLRDHUP, 0};
            int queued = 0;
            if (poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP)) &&
                (ioctl(connection.Fd(), FIONREAD, &queued) != 0 || queued == 0)) {
                connection.MarkDead();
                return ReadResult::Dead;
            }
            return ReadResult::Dropped;
        }
        if (static_cast<std::size_t>(n) > kMaxFrameBytes)
            return ReadResult::Dropped;
        return DecodeFrame(std::string_view(buffer, static_cast<std::size_t>(n)), frame)
                   ? ReadResult::Frame
                   : ReadResult::Dropped;
    }
}

bool WriteFrame(Connection& connection, const Frame& frame, bool limited) {
    char header[kFrameHeaderBytes];
    if (frame.bytes.empty()) {
        std::size_t n = EncodeFrame(frame, header);
        return n != 0 && connection.Write(header, n, limited);
    }
    std::string packet(kFrameHeaderBytes + frame.bytes.size(), '\0');
    std::size_t n = EncodeFrame(frame, packet.data());
    return n != 0 && connection.Write(packet.data(), n, limited);
}

void DeliverSend(InboundSend send);
void EnsureNotifiers(ThreadContext& context);
bool ServeConnection(ThreadContext& context, const std::shared_ptr<Connection>& connection);
bool ServeEndpoint(ThreadContext& context);

// Receives, on its thread, the wake-ups for queued sends, posted messages and timer ticks.
class Dispatcher : public QObject {
public:
    explicit Dispatcher(ThreadContext* context) : m_context(context) {}
    bool event(QEvent* e) override;

private:
    void Deliver(const PostedMessage& m);
    ThreadContext* m_context;
};

class Hub {
public:
    static Hub& Get() {
        // Lives until the process ends: threads may still deliver while static objects go.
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

    // The table of the data root this process first used windows in.
    WindowTable* Table();
    // The owner of a window of another process; nullopt when it is not (or no longer) another's.
    std::optional<WindowOwner> RemoteOwner(HWND hwnd);

    // Queues a send for a thread of this process; false when that thread has ended.
    static bool Enqueue(const std::shared_ptr<ThreadContext>& context, InboundSend&& send);
    static bool PostLocal(const std::shared_ptr<WindowEntry>& entry, const PostedMessage& message);
    static void Wake(ThreadContext& context);

    bool CreateEndpoint(ThreadContext& context);
    void CloseEndpoint(ThreadContext& context);

private:
    Hub() = default;
    bool OpenFolder();
    std::shared_ptr<Connection> Connect(const WindowOwner& owner);
    std::shared_ptr<Connection> PostConnection(const WindowOwner& owner);
    std::shared_ptr<Connection> SendConnection(ThreadContext& context, const WindowOwner& owner);
    // Waits for the call's result, serving this thread's own sends meanwhile; false on time-out or
    // when the window went. Either local (a send within this process) or connection and call (a
    // send to another process) says what it waits for.
    bool Wait(ThreadContext& context, const std::shared_ptr<PendingCall>& local,
              const std::shared_ptr<Connection>& connection, std::uint64_t call, UINT flags, DWORD timeoutMs,
              LRESULT& result);

    std::mutex m_mutex;
    std::unordered_map<HWND, std::shared_ptr<WindowEntry>> m_windows;
    std::map<PeerKey, std::shared_ptr<Connection>> m_postConnections;
    WindowTable* m_table = nullptr;
    int m_dirFd = -1;
    bool m_sweptEndpoints = false;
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
        Hub::Get().CloseEndpoint(*context);
        context->sendConnections.clear();
        delete context->dispatcher; // on its own thread; drops its queued events, timers and notifiers
        context->dispatcher = nullptr;
    }
};

thread_local ContextHolder t_context;

std::shared_ptr<ThreadContext> Hub::CurrentContext() {
    if (!t_context.context) {
        auto context = std::make_shared<ThreadContext>();
        context->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        context->tid = static_cast<std::int32_t>(CurrentTid());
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
        if (pending->waiter->polling)
            Hub::Wake(*pending->waiter);
    }
}

// Runs every send queued for the current thread; true when it ran any.
bool ProcessPending(ThreadContext& context) {
    bool ran = false;
    for (;;) {
        InboundSend send;
        {
            std::lock_guard lock(context.mutex);
            if (context.sends.empty())
                return ran;
            send = std::move(context.sends.front());
            context.sends.pop_front();
        }
        DeliverSend(std::move(send));
        ran = true;
    }
}

void Dispatcher::Deliver(const PostedMessage& m) {
    auto entry = Hub::Get().Find(m.hwnd);
    if (entry && entry->context.get() == m_context)
        CallProcedure(entry, m.message, m.wParam, m.lParam, m.senderPid);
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
        ProcessPending(*context);
        return true;
    }
    if (e->type() == kMessageEvent) {
        Deliver(static_cast<MessageEvent*>(e)->message);
        return true;
    }
    if (e->type() == kBatchEvent) {
        for (const auto& m : static_cast<BatchEvent*>(e)->messages)
            Deliver(m);
        return true;
    }
    if (e->type() == kSetupEvent) {
        if (t_context.context.get() == m_context)
            EnsureNotifiers(*m_context);
        return true;
    }
    if (e->type() == QEvent::Timer) {
        auto it = m_context->timers.find(static_cast<QTimerEvent*>(e)->timerId());
        if (it == m_context->timers.end())
            return true;
        auto [hwnd, id] = it->second;
        auto entry = Hub::Get().Find(hwnd);
        if (entry && entry->context.get() == m_context)
            CallProcedure(entry, WM_TIMER, id, 0, SelfIdentity().pid);
        return true;
    }
    return QObject::event(e);
}

// Watches the endpoint's sockets from the thread's event loop, once the thread has one.
void EnsureNotifiers(ThreadContext& context) {
    Endpoint* endpoint = context.endpoint.get();
    if (!endpoint || !context.dispatcher || !QAbstractEventDispatcher::instance())
        return;
    if (!endpoint->notifiersReady) {
        endpoint->notifiersReady = true;
        endpoint->listenNotifier =
            new QSocketNotifier(endpoint->listenFd, QSocketNotifier::Read, context.dispatcher);
        QObject::connect(endpoint->listenNotifier, &QSocketNotifier::activated, context.dispatcher,
                         [&context] { ServeEndpoint(context); });
    }
    for (const auto& connection : endpoint->accepted) {
        if (endpoint->notifiers.count(connection.get()))
            continue;
        auto* notifier = new QSocketNotifier(connection->Fd(), QSocketNotifier::Read, context.dispatcher);
        std::weak_ptr<Connection> weak = connection;
        QObject::connect(notifier, &QSocketNotifier::activated, context.dispatcher, [&context, weak] {
            if (auto c = weak.lock())
                ServeConnection(context, c);
        });
        endpoint->notifiers[connection.get()] = notifier;
    }
}

void DropAccepted(Endpoint& endpoint, const std::shared_ptr<Connection>& connection) {
    if (auto it = endpoint.notifiers.find(connection.get()); it != endpoint.notifiers.end()) {
        // Possibly inside its own activation: it goes when control is back in the event loop.
        it->second->setEnabled(false);
        it->second->deleteLater();
        endpoint.notifiers.erase(it);
    }
    std::erase(endpoint.accepted, connection);
}

// Serves what one connection of the thread's endpoint brings: sends run here and now, posts become
// one event for this thread's loop, anything else is dropped. True when it read anything.
bool ServeConnection(ThreadContext& context, const std::shared_ptr<Connection>& connection) {
    Hub& hub = Hub::Get();
    std::vector<PostedMessage> posts;
    auto flushPosts = [&] {
        if (!posts.empty() && context.dispatcher)
            QCoreApplication::postEvent(context.dispatcher, new BatchEvent(std::move(posts)));
        posts.clear();
    };
    bool any = false;
    ReadResult r = ReadResult::Empty;
    for (int i = 0; i < kFramesPerTurn; ++i) {
        Frame f;
        r = ReadFrame(*connection, f);
        if (r == ReadResult::Empty || r == ReadResult::Dead)
            break;
        any = true;
        if (r == ReadResult::Dropped)
            continue;
        auto entry = f.kind == FrameKind::Reply ? nullptr : hub.Find(f.hwnd);
        bool mine = entry && entry->context.get() == &context;
        if (f.kind == FrameKind::Post) {
            if (mine)
                posts.push_back({f.hwnd, f.message, f.wParam, f.lParam, connection->PeerPid()});
        } else if (f.kind == FrameKind::Send) {
            // Posts read before it go first into the queue; the send itself runs now, before them.
            flushPosts();
            Frame reply;
            reply.kind = FrameKind::Reply;
            reply.call = f.call;
            if (mine) {
                // The frame lives in this thread's buffer, which a send from inside the procedure reuses.
                std::string bytes(f.bytes);
                COPYDATASTRUCT copy{f.dwData, static_cast<DWORD>(bytes.size()), bytes.data()};
                LPARAM lParam = f.message == WM_COPYDATA ? reinterpret_cast<LPARAM>(&copy) : f.lParam;
                reply.lParam = CallProcedure(entry, f.message, f.wParam, lParam, connection->PeerPid());
                reply.handled = true;
            }
            WriteFrame(*connection, reply, false);
        }
        // A reply on a connection that a peer opened to us answers nothing we asked: dropped.
    }
    flushPosts();
    if (r == ReadResult::Dead && context.endpoint)
        DropAccepted(*context.endpoint, connection);
    return any;
}

// Takes new connections and serves every connection of the thread's endpoint once.
bool ServeEndpoint(ThreadContext& context) {
    Endpoint* endpoint = context.endpoint.get();
    if (!endpoint)
        return false;
    bool any = false;
    for (;;) {
        int c = accept4(endpoint->listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (c < 0)
            break;
        ucred cred{};
        socklen_t len = sizeof cred;
        // Only processes of the same user may talk to our windows.
        if (getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != geteuid()) {
            close(c);
            continue;
        }
        endpoint->accepted.push_back(std::make_shared<Connection>(c, cred.pid));
        any = true;
    }
    if (any && endpoint->notifiersReady)
        EnsureNotifiers(context);
    // A procedure run from here may take or drop connections: go over a copy.
    auto connections = endpoint->accepted;
    for (const auto& connection : connections)
        any = ServeConnection(context, connection) || any;
    return any;
}

void Hub::Wake(ThreadContext& context) {
    std::uint64_t one = 1;
    (void)!write(context.wakeFd, &one, sizeof one);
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
    if (context->polling)
        Wake(*context);
    return true;
}

bool Hub::PostLocal(const std::shared_ptr<WindowEntry>& entry, const PostedMessage& message) {
    auto& context = entry->context;
    std::lock_guard lock(context->mutex);
    if (!context->alive || !context->dispatcher || !entry->attached.load())
        return false;
    QCoreApplication::postEvent(context->dispatcher, new MessageEvent(message));
    return true;
}

WindowTable* Hub::Table() {
    std::lock_guard lock(m_mutex);
    if (!m_table)
        m_table = WindowTable::Get();
    return m_table;
}

std::optional<WindowOwner> Hub::RemoteOwner(HWND hwnd) {
    WindowTable* table = Table();
    auto owner = table ? table->Owner(hwnd) : std::nullopt;
    if (!owner || owner->process == SelfIdentity())
        return std::nullopt;
    return owner;
}

bool Hub::OpenFolder() {
    // With m_mutex held.
    if (m_dirFd >= 0)
        return true;
    m_dirFd = open(WindowsDir().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return m_dirFd >= 0;
}

std::shared_ptr<Connection> Hub::Connect(const WindowOwner& owner) {
    int dirFd;
    {
        std::lock_guard lock(m_mutex);
        if (!OpenFolder())
            return nullptr;
        dirFd = m_dirFd;
    }
    int s = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s < 0)
        return nullptr;
    sockaddr_un addr = EndpointAddress(dirFd, EndpointName(owner.process, owner.tid));
    // A full backlog (EAGAIN) means a peer that does not take connections: the same as no peer.
    if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(s);
        return nullptr;
    }
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(s, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != geteuid() ||
        cred.pid != owner.process.pid) {
        close(s);
        return nullptr;
    }
    return std::make_shared<Connection>(s, owner.process.pid);
}

std::shared_ptr<Connection> Hub::PostConnection(const WindowOwner& owner) {
    PeerKey key = KeyOf(owner);
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_postConnections.find(key); it != m_postConnections.end()) {
            if (!it->second->Dead())
                return it->second;
            m_postConnections.erase(it);
        }
    }
    auto connection = Connect(owner);
    if (!connection)
        return nullptr;
    std::lock_guard lock(m_mutex);
    // Another thread may have connected meanwhile: one connection per peer keeps the posts in order.
    auto [it, added] = m_postConnections.try_emplace(key, connection);
    if (!added && it->second->Dead())
        it->second = connection;
    return it->second;
}

std::shared_ptr<Connection> Hub::SendConnection(ThreadContext& context, const WindowOwner& owner) {
    PeerKey key = KeyOf(owner);
    if (auto it = context.sendConnections.find(key); it != context.sendConnections.end()) {
        if (!it->second->Dead())
            return it->second;
        context.sendConnections.erase(it);
    }
    auto connection = Connect(owner);
    if (connection)
        context.sendConnections[key] = connection;
    return connection;
}

bool Hub::Wait(ThreadContext& context, const std::shared_ptr<PendingCall>& local,
               const std::shared_ptr<Connection>& connection, std::uint64_t call, UINT flags, DWORD timeoutMs,
               LRESULT& result) {
    Deadline deadline(timeoutMs);
    bool serve = !(flags & SMTO_BLOCK);
    std::vector<pollfd> fds;
    for (;;) {
        if (local) {
            std::lock_guard lock(context.mutex);
            if (local->done) {
                result = local->handled ? local->result : 0;
                return local->handled;
            }
        }
        if (connection) {
            if (auto& mine = context.calls[call].reply) {
                // An inner wait read it.
                auto [handled, value] = *mine;
                result = handled ? value : 0;
                return handled;
            }
            for (;;) {
                Frame f;
                ReadResult r = ReadFrame(*connection, f);
                if (r == ReadResult::Dead)
                    return false; // the peer went: its window with it
                if (r == ReadResult::Empty)
                    break;
                if (r != ReadResult::Frame || f.kind != FrameKind::Reply)
                    continue;
                if (f.call == call) {
                    result = f.handled ? f.lParam : 0;
                    return f.handled;
                }
                // The reply to an outer send of this thread (its peer answered that one first) is
                // kept for it; one to a call given up earlier is dropped.
                if (auto outer = context.calls.find(f.call);
                    outer != context.calls.end() && outer->second.via == connection.get())
                    outer->second.reply = std::make_pair(f.handled, static_cast<LRESULT>(f.lParam));
            }
        }
        // Sends to this thread's own windows are served while it waits.
        if (serve) {
            bool served = ProcessPending(context);
            if (ServeEndpoint(context) || served)
                continue;
        }

        fds.clear();
        fds.push_back({context.wakeFd, POLLIN, 0});
        if (connection)
            fds.push_back({connection->Fd(), POLLIN, 0});
        if (serve && context.endpoint) {
            fds.push_back({context.endpoint->listenFd, POLLIN, 0});
            for (const auto& c : context.endpoint->accepted)
                fds.push_back({c->Fd(), POLLIN, 0});
        }
        {
            std::lock_guard lock(context.mutex);
            if ((local && local->done) || (serve && !context.sends.empty()))
                continue;
            context.polling = true;
        }
        int r = poll(fds.data(), fds.size(), deadline.PollTimeout());
        {
            std::lock_guard lock(context.mutex);
            context.polling = false;
        }
        std::uint64_t rings;
        (void)!read(context.wakeFd, &rings, sizeof rings);
        if (r == 0 && deadline.Passed()) {
            // Given up: a result that comes later is dropped (a local call's by nobody reading it, a
            // remote one's by its call id).
            if (local) {
                std::lock_guard lock(context.mutex);
                if (local->done) {
                    result = local->handled ? local->result : 0;
                    return local->handled;
                }
            }
            return false;
        }
    }
}

BOOL Hub::Post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA || hwnd == 0)
        return FALSE;
    if (auto entry = Find(hwnd))
        return PostLocal(entry, {hwnd, message, wParam, lParam, SelfIdentity().pid}) ? TRUE : FALSE;
    auto owner = RemoteOwner(hwnd);
    auto connection = owner ? PostConnection(*owner) : nullptr;
    if (!connection)
        return FALSE;
    Frame f;
    f.kind = FrameKind::Post;
    f.hwnd = hwnd;
    f.message = message;
    f.wParam = wParam;
    f.lParam = lParam;
    return WriteFrame(*connection, f, true) ? TRUE : FALSE;
}

bool Hub::Send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, DWORD timeoutMs,
               LRESULT& result) {
    result = 0;
    if (hwnd == 0)
        return false;
    const COPYDATASTRUCT* copy =
        message == WM_COPYDATA ? reinterpret_cast<const COPYDATASTRUCT*>(lParam) : nullptr;
    if (message == WM_COPYDATA && (!copy || copy->cbData > kMaxCopyData || (copy->cbData && !copy->lpData)))
        return false;
    auto context = CurrentContext();
    if (context->wakeFd < 0)
        return false; // nothing could wake this thread when its answer comes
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
               Wait(*context, pending, nullptr, 0, flags, timeoutMs, result);
    }
    auto owner = RemoteOwner(hwnd);
    auto connection = owner ? SendConnection(*context, *owner) : nullptr;
    if (!connection)
        return false;
    Frame f;
    f.kind = FrameKind::Send;
    f.call = context->nextCall++;
    f.hwnd = hwnd;
    f.message = message;
    f.wParam = wParam;
    f.lParam = lParam;
    if (copy) {
        f.lParam = 0;
        f.dwData = copy->dwData;
        f.bytes = std::string_view(static_cast<const char*>(copy->lpData), copy->cbData);
    }
    if (!WriteFrame(*connection, f, false))
        return false;
    context->calls[f.call].via = connection.get();
    bool handled = Wait(*context, nullptr, connection, f.call, flags, timeoutMs, result);
    context->calls.erase(f.call);
    return handled;
}

bool Hub::CreateEndpoint(ThreadContext& context) {
    if (context.endpoint)
        return true;
    int dirFd;
    bool sweep;
    {
        std::lock_guard lock(m_mutex);
        if (!OpenFolder())
            return false;
        dirFd = m_dirFd;
        sweep = !m_sweptEndpoints;
        m_sweptEndpoints = true;
    }
    if (sweep) {
        // Endpoints of processes that died are left behind; clear them before adding ours.
        int listFd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (DIR* d = listFd >= 0 ? fdopendir(listFd) : nullptr) {
            while (dirent* e = readdir(d)) {
                int pid = 0;
                unsigned long long start = 0;
                int used = 0;
                if (std::sscanf(e->d_name, "%d-%llu%n", &pid, &start, &used) == 2 && used > 0 &&
                    (e->d_name[used] == '\0' || e->d_name[used] == '-') && !IsProcessAlive({pid, start}))
                    unlinkat(dirfd(d), e->d_name, 0);
            }
            closedir(d);
        } else if (listFd >= 0) {
            close(listFd);
        }
    }
    auto endpoint = std::make_unique<Endpoint>();
    endpoint->name = EndpointName(SelfIdentity(), context.tid);
    int s = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s < 0)
        return false;
    sockaddr_un addr = EndpointAddress(dirFd, endpoint->name);
    unlinkat(dirFd, endpoint->name.c_str(), 0);
    // The socket file takes the socket's mode when bound: owner-only from the start. Connections
    // are checked by SO_PEERCRED too.
    if (fchmod(s, 0600) != 0 || bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(s, 128) != 0) {
        close(s);
        return false;
    }
    endpoint->listenFd = s;
    context.endpoint = std::move(endpoint);
    if (QAbstractEventDispatcher::instance())
        EnsureNotifiers(context);
    else
        // No event loop on this thread yet: watch the sockets once one runs (sends are served while
        // the thread waits in a send of its own meanwhile).
        QCoreApplication::postEvent(context.dispatcher, new QEvent(kSetupEvent));
    return true;
}

void Hub::CloseEndpoint(ThreadContext& context) {
    if (!context.endpoint)
        return;
    int dirFd;
    {
        std::lock_guard lock(m_mutex);
        dirFd = m_dirFd;
    }
    if (dirFd >= 0)
        unlinkat(dirFd, context.endpoint->name.c_str(), 0);
    // Unwatched before their descriptors close; the notifiers are the dispatcher's children and go
    // with it.
    if (context.endpoint->listenNotifier)
        context.endpoint->listenNotifier->setEnabled(false);
    for (auto& [connection, notifier] : context.endpoint->notifiers)
        notifier->setEnabled(false);
    close(context.endpoint->listenFd);
    context.endpoint.reset();
}

std::shared_ptr<WindowEntry> Hub::Attach(QObject* owner, WindowProcedure procedure) {
    if (owner && owner->thread() != QThread::currentThread())
        return nullptr;
    WindowTable* table = Table();
    auto context = CurrentContext();
    if (!table || context->wakeFd < 0 || !CreateEndpoint(*context))
        return nullptr;
    HWND id = table->Allocate(context->tid);
    if (id == 0)
        return nullptr;
    auto entry = std::make_shared<WindowEntry>();
    entry->id = id;
    entry->owner = owner;
    entry->context = context;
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
    if (WindowTable* table = Table())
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
    auto owner = Hub::Get().RemoteOwner(window);
    return owner && Internal::IsProcessAlive(owner->process) ? TRUE : FALSE;
}

std::int32_t GetWindowProcessId(HWND window) {
    if (!IsWindow(window))
        return 0;
    if (Hub::Get().Find(window))
        return Internal::SelfIdentity().pid;
    auto owner = Hub::Get().RemoteOwner(window);
    return owner ? owner->process.pid : 0;
}

BOOL SetWindowNativeId(HWND window, std::uint32_t nativeId) {
    Internal::WindowTable* table = Internal::WindowTable::Get();
    return table && Hub::Get().Find(window) && table->SetNative(window, nativeId) ? TRUE : FALSE;
}

std::uint32_t GetWindowNativeId(HWND window) {
    Internal::WindowTable* table = Internal::WindowTable::Get();
    return table && IsWindow(window) ? table->Native(window) : 0;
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
