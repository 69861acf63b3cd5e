#pragma once
// CConnectionPoll: one mechanism for all the connections of the server's thread, in place of two
// socket notifiers and a timer a connection (Qt's glib loop signals its wake-up descriptor for each
// notifier it adds or removes, so every connection cost several system calls more):
// - readiness: the descriptors are in one epoll set, which one notifier watches; a hang-up or an
//   error (which the system reports whatever a descriptor is watched for) is told to its connection
//   once, and a descriptor whose connection goes on after it leaves the set, so that a peer that
//   reset never keeps the thread busy;
// - time-outs: one timer calls every connection's OnTick five times a second of real time (the
//   time-outs themselves are measured on the installed clock), while any is watched;
// - deletion: an ended connection is deleted once the current round of calls is over, without a
//   posted event of its own.
// One per thread that serves connections (ForThisThread); that thread only. Its notifier and timer
// belong to the application (or to the serving thread, until it finishes). An epoll set that the
// system refused (no descriptor left) is asked for again at the next connection.

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <map>
#include <vector>

class QSocketNotifier;
class QTimer;

class CConnectionPoll {
public:
    class IConnection {
    public:
        // The descriptor is ready: for reading (data, its end or an error) and/or for writing.
        // hungUp: the system reports a hang-up or an error on it: the peer is gone (or, after this
        // side shut down its writing, ended too), whatever the descriptor is watched for. The
        // connection then ends; one that does not is no longer told of its descriptor.
        virtual void OnReady(bool readable, bool writable, bool hungUp) = 0;
        // Five times a second while the connection is watched: its time-outs.
        virtual void OnTick() = 0;

    protected:
        ~IConnection() = default;
    };

    // One connection's place in its thread's poll and what its descriptor is watched for. Stopped
    // (at the latest when it goes) before the descriptor is closed.
    class CWatch {
    public:
        CWatch() = default;
        ~CWatch() { Stop(); }
        CWatch(const CWatch&) = delete;
        CWatch& operator=(const CWatch&) = delete;

        // Watches fd for the connection, for reading; false when the system refused.
        bool Start(int fd, IConnection& connection);
        // What the descriptor is watched for from now on; nothing while it is not watched.
        void Set(bool read, bool write);
        // Stops watching: no call reaches the connection afterwards.
        void Stop();
        bool Reading() const { return m_reading; }
        bool Writing() const { return m_writing; }

    private:
        int m_fd = -1;
        std::uint64_t m_key = 0;
        bool m_reading = true;  // until the peer's end
        bool m_writing = false; // while a send waits for room
    };

    static constexpr int kTickMs = 200;

    static CConnectionPoll& ForThisThread();
    ~CConnectionPoll();
    CConnectionPoll(const CConnectionPoll&) = delete;
    CConnectionPoll& operator=(const CConnectionPoll&) = delete;

    // Watches fd for the connection: reading when read, writing when write. Its key (0 when the
    // system refused), for Watch and Remove.
    std::uint64_t Add(int fd, IConnection& connection, bool read, bool write);
    // What fd is watched for from now on.
    void Watch(int fd, std::uint64_t key, bool read, bool write);
    // Stops watching, just before the descriptor is closed (closing it takes it out of the set); no
    // call reaches the connection afterwards.
    void Remove(std::uint64_t key);
    // Deletes the object once the current round of calls is over (or on the loop's next turn).
    void DeleteLater(QObject* object);
    int Watched() const { return static_cast<int>(m_connections.size()); }

private:
    CConnectionPoll();
    void Dispatch();
    void Tick();
    void Reap();
    QObject* Owner();

    struct Entry {
        IConnection* connection = nullptr;
        int fd = -1;
    };

    int m_epoll = -1;
    std::uint64_t m_nextKey = 1;
    std::map<std::uint64_t, Entry> m_connections;
    QPointer<QSocketNotifier> m_notifier;
    QPointer<QTimer> m_ticker;
    std::vector<QPointer<QObject>> m_ended;
    int m_rounds = 0;          // calls to connections in progress (nested)
    bool m_reapPosted = false; // a reap is posted to the loop
};
