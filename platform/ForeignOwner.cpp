#include "platform/ForeignOwner.h"
#include "platform/X11ErrorTrap.h"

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
::Window TopLevelOf(Display* display, ::Window window, Internal::X11ErrorTrap& trap) {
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
    Display* display = Internal::QtX11Display();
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
        Internal::X11ErrorTrap trap(display);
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
