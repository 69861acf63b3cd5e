#pragma once
// Input as a person gives it, for tests under an X server (the tests' XVFB option): pointer moves,
// clicks and key presses made by the X server's test extension (XTest). A click reaches whatever
// window lies under the pointer, through a window manager's frame where one runs; a key goes to
// the window that has the input focus. Nothing is handed to a widget by the test: the program sees
// real input. Each call returns once the X server has taken the events; the test then runs its
// event loop until it sees their effect.

#include <QPoint>

#include <string>

class QWidget;

namespace corvanta::test {

class ScreenInput {
public:
    // Modifiers held around a key.
    static constexpr unsigned kShift = 1;
    static constexpr unsigned kControl = 2;

    // A connection of its own to the X server, so the events never depend on the toolkit's.
    ScreenInput();
    ~ScreenInput();
    ScreenInput(const ScreenInput&) = delete;
    ScreenInput& operator=(const ScreenInput&) = delete;

    // False without an X server with the test extension, or when this program does not draw on it
    // (another Qt platform than xcb): its input would go nowhere the test looks.
    bool Available() const;

    // The pointer, in screen coordinates. Buttons: 1 left, 2 middle, 3 right.
    void MoveTo(QPoint global);
    void Press(int button = 1);
    void Release(int button = 1);
    // A press and release at the point of the screen, or at a point of the widget (its own
    // coordinates; its centre without one). Two clicks at one point within the double-click time
    // make a double click, as a hand's would.
    void Click(QPoint global, int button = 1);
    void Click(const QWidget* widget, QPoint at, int button = 1);
    void Click(const QWidget* widget);
    void DoubleClick(QPoint global);
    // A left click that never makes a double click with the one before: where it would fall on the
    // same point within the double-click time, it lands a few pixels beside it (a person's hand is
    // never that exact).
    void SingleClick(const QWidget* widget);
    void SingleClick(const QWidget* widget, QPoint at);

    // Presses and releases the key of an X keysym (XK_Left, XK_Home, XK_BackSpace ... of
    // <X11/keysym.h>), with the modifiers (kShift, kControl) held around it.
    void Key(unsigned long keysym, unsigned modifiers = 0);
    // Types the text key by key, Shift held where a character needs it; '\n' is Return.
    void Type(const std::string& text);

private:
    void Flush();

    void* m_display = nullptr; // Display*
    QPoint m_lastClick{-1, -1};
    long long m_lastClickMs = -1; // on the monotonic clock
};

} // namespace corvanta::test
