#pragma once
// What the user-interface library's X11 code shares: Qt's own display connection and the trap that
// counts the errors of a run of requests instead of letting Xlib end the process (a window of another
// process may go at any moment). Only for platform/'s user-interface sources, on the GUI thread.

// As Xlib declares it, so that this header need not bring in Xlib's macros.
typedef struct _XDisplay Display;

namespace platform::Internal {

// Qt's connection to the X server; null when Qt does not run on X11 (xcb).
Display* QtX11Display();

// From construction to destruction, X errors are counted rather than fatal; the previous handler
// comes back at the end. The requests run on Qt's own connection, so they follow Qt's in order.
// Traps do not nest.
class X11ErrorTrap {
public:
    explicit X11ErrorTrap(Display* display);
    ~X11ErrorTrap();
    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;
    // Whether any request since the trap was set failed (waits for the server's answers).
    bool Failed();

private:
    Display* m_display;
    void (*m_previous)() = nullptr; // Xlib's XErrorHandler
};

} // namespace platform::Internal
