#pragma once
// Input as a person gives it, for tests under an X server (the tests' XVFB option): key presses and
// mouse clicks made by the X server's test extension. A key goes to whichever window has the input
// focus, a click to the window under the pointer, through the window manager when one runs; none
// is handed to a widget by the test. The calls return once the X server has the events: the test
// then runs its event loop (WaitFor) until it sees their effect.

#include <QPoint>

#include <string>

class QWidget;

namespace corvanta::test {

// True when this process runs on an X server that has the test extension.
bool XInputAvailable();

// Presses and releases the key of an X keysym (XK_Left, XK_Home, XK_BackSpace ...), with Shift or
// Control held when asked.
void XKey(unsigned long keysym, bool shift = false, bool control = false);
// Types the text key by key (Shift where a character needs it).
void XType(const std::string& text);
// Moves the pointer over the widget (its centre, or `at` in its coordinates) and clicks the left
// button there (a few pixels beside the last click when it would fall on the same point within the
// double-click time).
void XClick(const QWidget* widget);
void XClick(const QWidget* widget, QPoint at);
// Moves the pointer without clicking.
void XMovePointer(const QWidget* widget);

} // namespace corvanta::test
