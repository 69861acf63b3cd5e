/*
 * Opens the default X display at construction and keeps it only when the XTest extension answers,
 * so without one every input method returns at once. Clicks move the pointer to a screen point and
 * then press and release the button. Key and Type turn names or characters into keycodes and pass
 * them to PressCode, which holds Shift around the key when asked. Each method ends in XSync, so
 * the server has handled the fake events before the call returns.
 */
#include "tests/panel/XInput.h"

#include <QWidget>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

Display* AsDisplay(void* display) {
    return static_cast<Display*>(display);
}

} // namespace

XInput::XInput() {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    int event = 0, error = 0, major = 0, minor = 0;
    // Without XTest the display is closed again and m_display stays null, which is what Usable
    // reports.
    if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
        XCloseDisplay(display);
        return;
    }
    m_display = display;
}

XInput::~XInput() {
    if (m_display)
        XCloseDisplay(AsDisplay(m_display));
}

void XInput::Click(QPoint global, int button) {
    Display* display = AsDisplay(m_display);
    if (!display)
        return;
    // Screen -1 means the screen the pointer is on now.
    XTestFakeMotionEvent(display, -1, global.x(), global.y(), CurrentTime);
    XTestFakeButtonEvent(display, static_cast<unsigned>(button), True, CurrentTime);
    XTestFakeButtonEvent(display, static_cast<unsigned>(button), False, CurrentTime);
    XSync(display, False);
}

void XInput::Click(const QWidget* widget, QPoint at, int button) {
    Click(widget->mapToGlobal(at), button);
}

// Key and Type check the display before calling this. The keycode for left Shift is looked up on
// every call.
void XInput::PressCode(unsigned int code, bool shift) {
    Display* display = AsDisplay(m_display);
    const unsigned int shiftCode = XKeysymToKeycode(display, XK_Shift_L);
    if (shift)
        XTestFakeKeyEvent(display, shiftCode, True, CurrentTime);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    if (shift)
        XTestFakeKeyEvent(display, shiftCode, False, CurrentTime);
    XSync(display, False);
}

void XInput::Key(const std::string& name) {
    Display* display = AsDisplay(m_display);
    if (!display)
        return;
    const KeySym sym = XStringToKeysym(name.c_str());
    const unsigned int code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
    if (code != 0)
        PressCode(code, false);
}

void XInput::Type(const std::string& text) {
    Display* display = AsDisplay(m_display);
    if (!display)
        return;
    for (const char c : text) {
        // A Latin-1 character's keysym has the same value as the character: for example, 'A' is
        // keysym 0x41. The key for it reports 'a' at level 0, so the comparison below holds Shift.
        // A character whose keysym has no keycode is skipped.
        const KeySym sym = static_cast<KeySym>(static_cast<unsigned char>(c));
        const unsigned int code = XKeysymToKeycode(display, sym);
        if (code == 0)
            continue;
        // The key gives the character unshifted, or with Shift (capitals and the like).
        PressCode(code, XkbKeycodeToKeysym(display, static_cast<::KeyCode>(code), 0, 0) != sym);
    }
}
