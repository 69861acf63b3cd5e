#include "tests/support/XInput.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QWidget>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <mutex>

namespace corvanta::test {

namespace {

// A connection of its own, so the events never depend on the state of the toolkit's.
Display* Connection() {
    static std::once_flag once;
    static Display* display = nullptr;
    std::call_once(once, [] {
        if (QGuiApplication::platformName() != "xcb")
            return;
        display = XOpenDisplay(nullptr);
        int event = 0, error = 0, major = 0, minor = 0;
        if (display && !XTestQueryExtension(display, &event, &error, &major, &minor)) {
            XCloseDisplay(display);
            display = nullptr;
        }
    });
    return display;
}

void Send(Display* display, unsigned long keysym, bool press) {
    const KeyCode code = XKeysymToKeycode(display, static_cast<KeySym>(keysym));
    if (code != 0)
        XTestFakeKeyEvent(display, code, press ? True : False, CurrentTime);
}

// Whether the keysym sits on its key's shifted level.
bool NeedsShift(Display* display, unsigned long keysym) {
    const KeyCode code = XKeysymToKeycode(display, static_cast<KeySym>(keysym));
    return code != 0 && XkbKeycodeToKeysym(display, code, 0, 0) != static_cast<KeySym>(keysym) &&
           XkbKeycodeToKeysym(display, code, 0, 1) == static_cast<KeySym>(keysym);
}

void Move(Display* display, QPoint global) {
    XTestFakeMotionEvent(display, -1, global.x(), global.y(), CurrentTime);
}

} // namespace

bool XInputAvailable() {
    return Connection() != nullptr;
}

void XKey(unsigned long keysym, bool shift, bool control) {
    Display* display = Connection();
    if (!display)
        return;
    if (control)
        Send(display, XK_Control_L, true);
    if (shift)
        Send(display, XK_Shift_L, true);
    Send(display, keysym, true);
    Send(display, keysym, false);
    if (shift)
        Send(display, XK_Shift_L, false);
    if (control)
        Send(display, XK_Control_L, false);
    XSync(display, False);
}

void XType(const std::string& text) {
    Display* display = Connection();
    if (!display)
        return;
    for (unsigned char c : text) {
        // Latin-1 characters are their own keysyms; a space and the rest of ASCII too.
        const unsigned long keysym = c == '\n' ? XK_Return : static_cast<unsigned long>(c);
        XKey(keysym, NeedsShift(display, keysym));
    }
}

void XMovePointer(const QWidget* widget) {
    Display* display = Connection();
    if (!display || !widget)
        return;
    Move(display, widget->mapToGlobal(widget->rect().center()));
    XSync(display, False);
}

void XClick(const QWidget* widget) {
    if (widget)
        XClick(widget, widget->rect().center());
}

void XClick(const QWidget* widget, QPoint at) {
    Display* display = Connection();
    if (!display || !widget)
        return;
    // A click where the last one was, this soon, would be a double click: a person's hand is never
    // that exact, so it lands a few pixels beside it.
    static QPoint last(-1, -1);
    static QElapsedTimer since;
    QPoint global = widget->mapToGlobal(at);
    if (global == last && since.isValid() && since.elapsed() < 2000)
        global += QPoint(6, 0);
    last = widget->mapToGlobal(at);
    since.start();
    Move(display, global);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
}

} // namespace corvanta::test
