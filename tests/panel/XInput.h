#pragma once
// Input as a person gives it, for the panel's tests under their own X server: the XTest extension
// moves the pointer, presses buttons and keys, and the server delivers them as it would a mouse's and
// a keyboard's (clicks to the window under the pointer, keys to the focused window). Each call returns
// once the server has taken the input; the test then runs its events until it sees the effect.

#include <QPoint>

#include <string>

class QWidget;

class XInput {
public:
    XInput();
    ~XInput();
    XInput(const XInput&) = delete;
    XInput& operator=(const XInput&) = delete;

    // A display with the XTest extension is open.
    bool Usable() const { return m_display != nullptr; }
    // A press and release of the button (1 left, 3 right) at the point of the screen.
    void Click(QPoint global, int button = 1);
    // The same at a point of the widget (its own coordinates), after its window is on the screen.
    void Click(const QWidget* widget, QPoint at, int button = 1);
    // A press and release of the key named as X names it ("Tab", "Return", "Down", "a").
    void Key(const std::string& name);
    // The characters of text as key presses (letters, digits and what needs no more than Shift).
    void Type(const std::string& text);

private:
    void PressCode(unsigned int code, bool shift);

    void* m_display = nullptr; // Display*
};
