/*
 * Gives Qt's Xlib display when Qt runs on xcb, and makes X errors countable: the trap flushes
 * pending requests, zeroes a shared counter and installs a handler that counts errors instead of
 * ending the process; Failed and the destructor flush again so the server's answers arrive before
 * the count is read or the old handler returns.
 */
#include "platform/X11ErrorTrap.h"

#include <QGuiApplication>
#include <qguiapplication_platform.h>

// After Qt: Xlib defines macros (None, Bool, Status) that Qt's headers use as names.
#include <X11/Xlib.h>

namespace platform::Internal {

namespace {

int g_trappedErrors = 0;

int CountTrappedError(Display*, XErrorEvent*) {
    ++g_trappedErrors;
    return 0;
}

} // namespace

Display* QtX11Display() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

X11ErrorTrap::X11ErrorTrap(Display* display) : m_display(display) {
    // Flushing first sends errors of earlier requests to the old handler, not into this count.
    XSync(m_display, False);
    g_trappedErrors = 0;
    m_previous = reinterpret_cast<void (*)()>(XSetErrorHandler(CountTrappedError));
}

X11ErrorTrap::~X11ErrorTrap() {
    // Flushing before restoring keeps errors of the trapped requests from reaching the previous
    // handler.
    XSync(m_display, False);
    XSetErrorHandler(reinterpret_cast<XErrorHandler>(m_previous));
}

bool X11ErrorTrap::Failed() {
    XSync(m_display, False);
    return g_trappedErrors != 0;
}

} // namespace platform::Internal
