#include "platform/X11ErrorTrap.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

// After Qt: Xlib defines macros (None, Bool, Status) that Qt's headers use as names.
#include <X11/Xlib.h>

namespace {

int g_seen = 0;
int Seen(Display*, XErrorEvent*) {
    ++g_seen;
    return 0;
}

// A window id that no longer names a window: requests on it fail with BadWindow.
::Window GoneWindow(Display* display) {
    const ::Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow(display, window);
    XSync(display, False);
    return window;
}

} // namespace

TEST(X11ErrorTrap, CountsTheErrorsOfItsRequestsAndGivesTheHandlerBack) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "runs under an X server (xvfb-run)";
    Display* display = platform::Internal::QtX11Display();
    ASSERT_NE(display, nullptr);
    const ::Window gone = GoneWindow(display);
    const XErrorHandler before = XSetErrorHandler(Seen);
    {
        platform::Internal::X11ErrorTrap trap(display);
        EXPECT_FALSE(trap.Failed());
        XMapWindow(display, gone);
        EXPECT_TRUE(trap.Failed());
    }
    EXPECT_EQ(g_seen, 0); // the trap took the error
    {
        platform::Internal::X11ErrorTrap trap(display);
        EXPECT_FALSE(trap.Failed()); // each trap counts from zero
    }
    // The handler that was set before the trap answers again.
    XMapWindow(display, gone);
    XSync(display, False);
    EXPECT_EQ(g_seen, 1);
    XSetErrorHandler(before);
}
