/*
 * Opens the X display once and keeps it only if the XTest extension is present. Move, press and
 * release each send one fake event and then sync, so the server has taken the event before the
 * call returns. Without a display, every input call does nothing. Click and DoubleClick are built
 * from these calls.
 */
#include "tests/support/ScreenInput.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace corvanta::test {

namespace {

Display* AsDisplay(void* display) {
    return static_cast<Display*>(display);
}

} // namespace

ScreenInput::ScreenInput() {
    // A null name opens the display named by the DISPLAY environment variable.
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    int event = 0, error = 0, major = 0, minor = 0;
    // Without XTest the display is closed again, so Available stays false.
    if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
        XCloseDisplay(display);
        return;
    }
    m_display = display;
}

ScreenInput::~ScreenInput() {
    if (m_display)
        XCloseDisplay(AsDisplay(m_display));
}

bool ScreenInput::Available() const {
    return m_display != nullptr;
}

void ScreenInput::Flush() {
    // The server has taken the events when this returns.
    XSync(AsDisplay(m_display), False);
}

void ScreenInput::MoveTo(const QPoint& at) {
    if (!m_display)
        return;
    // Screen number -1 means the pointer's current screen.
    XTestFakeMotionEvent(AsDisplay(m_display), -1, at.x(), at.y(), CurrentTime);
    Flush();
}

void ScreenInput::Press(int button) {
    if (!m_display)
        return;
    XTestFakeButtonEvent(AsDisplay(m_display), static_cast<unsigned>(button), True, CurrentTime);
    Flush();
}

void ScreenInput::Release(int button) {
    if (!m_display)
        return;
    XTestFakeButtonEvent(AsDisplay(m_display), static_cast<unsigned>(button), False, CurrentTime);
    Flush();
}

void ScreenInput::Click(const QPoint& at, int button) {
    MoveTo(at);
    Press(button);
    Release(button);
}

// The second click stays at the same point and always uses button 1.
void ScreenInput::DoubleClick(const QPoint& at) {
    Click(at);
    Press();
    Release();
}

} // namespace corvanta::test
