// Test helper: a second process that holds and uses named objects, driven line by line on standard
// input; each command answers one line on standard output. Numbers come first, the object's name is
// the rest of the line (names may hold spaces).
//   map-create SIZE NAME        -> "ok existed=E zeros=Z" | "err CODE"
//   map-open SIZE NAME          -> "ok" | "err CODE"
//   map-write OFFSET TEXT NAME  -> "ok"
//   map-read OFFSET LEN NAME    -> "data TEXT" (zero bytes shown as '.')
//   map-close NAME              -> "ok"
//   mutex-create OWNED NAME     -> "ok existed=E" | "err CODE"
//   mutex-lock MS NAME          -> "lock RESULT"
//   mutex-unlock NAME           -> "unlock 1|0"
//   event-create manual|auto set|clear NAME -> "ok existed=E" | "err CODE"
//   event-open NAME             -> "ok" | "err CODE"
//   event-set NAME, event-reset NAME -> "ok"
//   event-wait MS NAME          -> "wait RESULT"
//   pipe-send SIZE NAME         -> sends SIZE pattern bytes, reads the answer: "reply SIZE intact=1|0"
//   pipe-raw SIZE NAME          -> sends SIZE bytes bypassing every check, then "after": "sent"
//   service-register STATE NAME -> "ok" | "err CODE"
//   service-state STATE         -> "ok" | "err CODE"
//   service-query NAME          -> "state S" | "err CODE"
//   pipe-create NAME            -> holds a server end: "ok" | "err CODE"
//   pid                         -> "pid PID"
#include "platform/MessagePipe.h"
#include "platform/NamedEvent.h"
#include "platform/NamedMapping.h"
#include "platform/NamedMutex.h"
#include "platform/ServiceTable.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

using namespace platform;

namespace {

std::map<std::string, std::unique_ptr<CNamedMapping>> g_maps;
std::map<std::string, std::unique_ptr<CNamedMutex>> g_mutexes;
std::map<std::string, std::unique_ptr<CNamedEvent>> g_events;
std::map<std::string, std::unique_ptr<CMessagePipe>> g_pipes;
CServiceRegistration g_service;

template <class T> T& Slot(std::map<std::string, std::unique_ptr<T>>& named, const std::string& name) {
    auto& slot = named[name];
    if (!slot)
        slot = std::make_unique<T>();
    return *slot;
}

std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>('A' + i % 23);
    return bytes;
}

// The rest of the stream after one separating space.
std::string Rest(std::istringstream& in) {
    std::string rest;
    std::getline(in, rest);
    if (!rest.empty() && rest[0] == ' ')
        rest.erase(0, 1);
    return rest;
}

std::string Err(LONG code) {
    return "err " + std::to_string(code);
}

std::string Run(const std::string& line) {
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    if (cmd == "map-create" || cmd == "map-open") {
        std::size_t size = 0;
        in >> size;
        std::string name = Rest(in);
        CNamedMapping& map = Slot(g_maps, name);
        LONG rc = cmd == "map-create" ? map.Create(name, size) : map.Open(name, size);
        if (rc != ERROR_SUCCESS)
            return Err(rc);
        if (cmd == "map-open")
            return "ok";
        auto* bytes = static_cast<const unsigned char*>(map.Data());
        bool zeros = true;
        for (std::size_t i = 0; i < map.Size() && zeros; ++i)
            zeros = bytes[i] == 0;
        return "ok existed=" + std::to_string(map.Existed()) + " zeros=" + std::to_string(zeros);
    }
    if (cmd == "map-write") {
        std::size_t offset = 0;
        std::string text;
        in >> offset >> text;
        CNamedMapping& map = Slot(g_maps, Rest(in));
        if (!map.IsOpen() || offset + text.size() > map.Size())
            return Err(ERROR_INVALID_PARAMETER);
        std::memcpy(static_cast<char*>(map.Data()) + offset, text.data(), text.size());
        return "ok";
    }
    if (cmd == "map-read") {
        std::size_t offset = 0, length = 0;
        in >> offset >> length;
        CNamedMapping& map = Slot(g_maps, Rest(in));
        if (!map.IsOpen() || offset + length > map.Size())
            return Err(ERROR_INVALID_PARAMETER);
        std::string text(static_cast<const char*>(map.Data()) + offset, length);
        for (char& c : text)
            if (c == '\0')
                c = '.';
        return "data " + text;
    }
    if (cmd == "map-close") {
        g_maps.erase(Rest(in));
        return "ok";
    }
    if (cmd == "mutex-create") {
        int owned = 0;
        in >> owned;
        std::string name = Rest(in);
        CNamedMutex& mutex = Slot(g_mutexes, name);
        LONG rc = mutex.Create(name, owned != 0);
        return rc ? Err(rc) : "ok existed=" + std::to_string(mutex.Existed());
    }
    if (cmd == "mutex-lock") {
        DWORD ms = 0;
        in >> ms;
        return "lock " + std::to_string(Slot(g_mutexes, Rest(in)).Lock(ms));
    }
    if (cmd == "mutex-unlock")
        return "unlock " + std::to_string(Slot(g_mutexes, Rest(in)).Unlock());
    if (cmd == "event-create") {
        std::string mode, state;
        in >> mode >> state;
        std::string name = Rest(in);
        CNamedEvent& event = Slot(g_events, name);
        LONG rc = event.Create(name, mode == "manual", state == "set");
        return rc ? Err(rc) : "ok existed=" + std::to_string(event.Existed());
    }
    if (cmd == "event-open") {
        std::string name = Rest(in);
        LONG rc = Slot(g_events, name).Open(name);
        return rc ? Err(rc) : "ok";
    }
    if (cmd == "event-set")
        return Slot(g_events, Rest(in)).Set() ? "ok" : "err";
    if (cmd == "event-reset")
        return Slot(g_events, Rest(in)).Reset() ? "ok" : "err";
    if (cmd == "event-wait") {
        DWORD ms = 0;
        in >> ms;
        return "wait " + std::to_string(Slot(g_events, Rest(in)).Wait(ms));
    }
    if (cmd == "pipe-send") {
        std::size_t size = 0;
        in >> size;
        CMessagePipe pipe;
        if (LONG rc = pipe.Connect(Rest(in)))
            return Err(rc);
        std::string sent = Pattern(size), reply;
        if (LONG rc = pipe.Write(sent))
            return Err(rc);
        if (LONG rc = pipe.Read(reply, 10000))
            return Err(rc);
        return "reply " + std::to_string(reply.size()) + " intact=" + std::to_string(reply == sent);
    }
    if (cmd == "pipe-raw") {
        std::size_t size = 0;
        in >> size;
        int fd = -1;
        if (LONG rc = Internal::ConnectPipeSocket(Rest(in), 5000, fd))
            return Err(rc);
        std::string big = Pattern(size);
        bool ok = write(fd, big.data(), big.size()) == static_cast<ssize_t>(big.size()) &&
                  write(fd, "after", 5) == 5;
        close(fd);
        return ok ? "sent" : "err";
    }
    if (cmd == "pipe-create") {
        std::string name = Rest(in);
        LONG rc = Slot(g_pipes, name).Create(name);
        return rc ? Err(rc) : "ok";
    }
    if (cmd == "service-register") {
        DWORD state = 0;
        in >> state;
        LONG rc = g_service.Register(Rest(in), state);
        return rc ? Err(rc) : "ok";
    }
    if (cmd == "service-state") {
        DWORD state = 0;
        in >> state;
        LONG rc = g_service.SetState(state);
        return rc ? Err(rc) : "ok";
    }
    if (cmd == "service-query") {
        DWORD state = 0;
        LONG rc = QueryServiceState(Rest(in), state);
        return rc ? Err(rc) : "state " + std::to_string(state);
    }
    if (cmd == "pid")
        return "pid " + std::to_string(getpid());
    return "err unknown";
}

} // namespace

int main() {
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "exit")
            break;
        std::printf("%s\n", Run(line).c_str());
        std::fflush(stdout);
    }
    return 0;
}
