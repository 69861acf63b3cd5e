#include "platform/ForeignOwner.h"

#include <QGuiApplication>
#include <QWidget>
#include <qguiapplication_platform.h>

#include <cstdlib>
#include <cstring>

// After Qt: Xlib defines macros (None, Bool, Status) that Qt's headers use as names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace platform {

namespace {

Display* QtDisplay() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

int g_errors = 0;
int CountError(Display*, XErrorEvent*) {
    ++g_errors;
    return 0;
}

// The owner belongs to another process and may go at any moment: its errors are counted, not fatal.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display) : m_display(display) {
        XSync(m_display, False);
        g_errors = 0;
        m_previous = XSetErrorHandler(CountError);
    }
    ~ErrorTrap() {
        XSync(m_display, False);
        XSetErrorHandler(m_previous);
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;
    bool Failed() {
        XSync(m_display, False);
        return g_errors != 0;
    }

private:
    Display* m_display;
    XErrorHandler m_previous = nullptr;
};

bool HasWmState(Display* display, ::Window window, Atom wmState) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    int rc = XGetWindowProperty(display, window, wmState, 0, 0, False, AnyPropertyType, &type, &format,
                                &count, &after, &data);
    if (data)
        XFree(data);
    return rc == Success && type != 0;
}

// The top-level window that holds `window`: the outermost of its ancestors (itself included) that a
// window manager manages (WM_STATE), or, with no window manager, the ancestor just below the root.
// 0 when the window does not exist.
::Window TopLevelOf(Display* display, ::Window window, ErrorTrap& trap) {
    const Atom wmState = XInternAtom(display, "WM_STATE", False);
    ::Window managed = 0;
    ::Window current = window;
    // Window trees are shallow; the bound only guards against a tree that changes under us.
    for (int depth = 0; depth < 256; ++depth) {
        ::Window root = 0, parent = 0;
        ::Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, current, &root, &parent, &children, &count) || trap.Failed())
            return 0;
        if (children)
            XFree(children);
        if (HasWmState(display, current, wmState))
            managed = current;
        if (parent == root || parent == 0)
            return managed ? managed : current;
        current = parent;
    }
    return managed;
}

} // namespace

bool WindowsAvailable() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return true;
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform && std::strncmp(platform, "xcb", 3) != 0)
        return true;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XCloseDisplay(display);
    return true;
}

bool SetForeignOwner(QWidget* window, std::uint32_t owner, const QPoint& offset) {
    Display* display = QtDisplay();
    if (!window)
        return false;
    if (!display) {
        window->move(offset);
        return false;
    }
    const auto self = static_cast<::Window>(window->winId());
    ::Window top = 0;
    int x = offset.x(), y = offset.y();
    {
        ErrorTrap trap(display);
        if (owner)
            top = TopLevelOf(display, owner, trap);
        ::Window child = 0;
        if (top && (!XTranslateCoordinates(display, owner, DefaultRootWindow(display), offset.x(), offset.y(),
                                           &x, &y, &child) ||
                    trap.Failed())) {
            top = 0;
            x = offset.x();
            y = offset.y();
        }
        // Qt names a transient parent of its own (its client leader) for a dialog without one.
        if (top)
            XSetTransientForHint(display, self, top);
        else
            XDeleteProperty(display, self, XA_WM_TRANSIENT_FOR);
        XFlush(display);
    }
    window->move(x, y);
    return top != 0;
}

} // namespace platform
