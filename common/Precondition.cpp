/*
 * Writes a broken precondition to stderr and aborts, and tells whether the caller runs on the
 * application object's thread.
 */
#include "common/Precondition.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <cstdlib>

void PreconditionFailed(const char* condition, const char* rule, const char* file, int line) {
    std::fprintf(stderr, "{ precondition broken: %s (%s) at %s:%d }\n", rule, condition, file, line);
    // The flush comes before abort, which does not flush stdio buffers.
    std::fflush(stderr);
    std::abort();
}

bool IsGuiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    // Code that runs before a QCoreApplication exists counts as the GUI thread.
    return !app || QThread::currentThread() == app->thread();
}
