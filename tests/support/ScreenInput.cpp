#include "tests/support/ScreenInput.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QWidget>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace corvanta::test {

namespace {

Display* AsDisplay(void* display) {
    return static_cast<Display*>(display);
}

void SendKey(Display* display, unsigned long keysym, bool press) {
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

// Milliseconds on the monotonic clock.
long long NowMs() {
    static QElapsedTimer since;
    if (!since.isValid())
        since.start();
    return since.elapsed();
}

// Longer than any double-click time a toolkit uses.
constexpr long long kDoubleClickMs = 2000;

} // namespace

ScreenInput::ScreenInput() {
    if (QGuiApplication::platformName() != "xcb")
        return;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    int event = 0, error = 0, major = 0, minor = 0;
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

void ScreenInput::MoveTo(QPoint global) {
    if (!m_display)
        return;
    XTestFakeMotionEvent(AsDisplay(m_display), -1, global.x(), global.y(), CurrentTime);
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

void ScreenInput::Click(QPoint global, int button) {
    m_lastClick = global;
    m_lastClickMs = NowMs();
    MoveTo(global);
    Press(button);
    Release(button);
}

void ScreenInput::Click(const QWidget* widget, QPoint at, int button) {
    if (widget)
        Click(widget->mapToGlobal(at), button);
}

void ScreenInput::Click(const QWidget* widget) {
    if (widget)
        Click(widget, widget->rect().center());
}

void ScreenInput::DoubleClick(QPoint global) {
    Click(global);
    Press();
    Release();
}

void ScreenInput::SingleClick(const QWidget* widget) {
    if (widget)
        SingleClick(widget, widget->rect().center());
}

void ScreenInput::SingleClick(const QWidget* widget, QPoint at) {
    if (!widget)
        return;
    QPoint global = widget->mapToGlobal(at);
    const bool again =
        global == m_lastClick && m_lastClickMs >= 0 && NowMs() - m_lastClickMs < kDoubleClickMs;
    Click(again ? global + QPoint(6, 0) : global);
    m_lastClick = global; // the point asked for: a third click there lands beside it again
}

void ScreenInput::Key(unsigned long keysym, unsigned modifiers) {
    Display* display = AsDisplay(m_display);
    if (!display)
        return;
    if (modifiers & kControl)
        SendKey(display, XK_Control_L, true);
    if (modifiers & kShift)
        SendKey(display, XK_Shift_L, true);
    SendKey(display, keysym, true);
    SendKey(display, keysym, false);
    if (modifiers & kShift)
        SendKey(display, XK_Shift_L, false);
    if (modifiers & kControl)
        SendKey(display, XK_Control_L, false);
    Flush();
}

void ScreenInput::Type(const std::string& text) {
    Display* display = AsDisplay(m_display);
    if (!display)
        return;
    for (unsigned char c : text) {
        // Latin-1 characters are their own keysyms; a space and the rest of ASCII too.
        const unsigned long keysym = c == '\n' ? XK_Return : static_cast<unsigned long>(c);
        Key(keysym, NeedsShift(display, keysym) ? kShift : 0);
    }
}

} // namespace corvanta::test
