/*
 * Wraps POSIX thread and Linux process calls. StartDetachedThread copies the body to the heap and
 * passes it to ThreadEntry on the new thread. The other functions are one-call wrappers for ids,
 * per-thread nice values and error text.
 */
#include "platform/Threads.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace platform {

namespace {

void* ThreadEntry(void* arg) {
    // The new thread owns the heap copy, and unique_ptr frees it once the body returns.
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
    (*body)();
    return nullptr;
}

} // namespace

int StartDetachedThread(std::size_t stackSize, std::function<void()> body) {
    pthread_attr_t attr;
    int rc = pthread_attr_init(&attr);
    if (rc != 0)
        return rc;
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (stackSize != 0) {
        std::size_t current = 0;
        pthread_attr_getstacksize(&attr, &current);
        // Only a larger size is applied: for example, 64 KiB against an 8 MiB default keeps 8 MiB.
        if (stackSize > current && (rc = pthread_attr_setstacksize(&attr, stackSize)) != 0) {
            pthread_attr_destroy(&attr);
            return rc;
        }
    }
    auto* arg = new std::function<void()>(std::move(body));
    pthread_t thread;
    rc = pthread_create(&thread, &attr, &ThreadEntry, arg);
    pthread_attr_destroy(&attr);
    if (rc != 0)
        delete arg;
    return rc;
}

int CurrentThreadId() {
    return static_cast<int>(gettid());
}

int CurrentProcessId() {
    return static_cast<int>(getpid());
}

bool SetThreadNice(int threadId, int nice) {
    return setpriority(PRIO_PROCESS, static_cast<id_t>(threadId), nice) == 0;
}

bool GetThreadNice(int threadId, int& nice) {
    // getpriority can return -1 as a real nice value, so only a set errno marks failure.
    errno = 0;
    int value = getpriority(PRIO_PROCESS, static_cast<id_t>(threadId));
    if (value == -1 && errno != 0)
        return false;
    nice = value;
    return true;
}

std::string SystemErrorText(int error) {
    char buffer[256];
    // The GNU form returns the text, which may or may not be the buffer.
    const char* text = strerror_r(error, buffer, sizeof buffer);
    // glibc answers unknown numbers with an "Unknown error N" text, and those become empty.
    if (!text || std::strncmp(text, "Unknown error", 13) == 0)
        return "";
    return text;
}

} // namespace platform
