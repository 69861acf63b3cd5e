#pragma once
// Pointer input on the test's X server through XTest, as a person's hand gives it: the events reach
// whatever window lies under the pointer, through a window manager's frame where one runs, and the
// program under test sees them as real input. Needs an X server (the tests' XVFB option).

#include <QPoint>

namespace corvanta::test {

class ScreenInput {
public:
    ScreenInput();
    ~ScreenInput();
    ScreenInput(const ScreenInput&) = delete;
    ScreenInput& operator=(const ScreenInput&) = delete;

    // False without an X server or its XTest extension.
    bool Available() const;
    // Screen coordinates.
    void MoveTo(const QPoint& at);
    // Buttons: 1 left, 2 middle, 3 right.
    void Press(int button = 1);
    void Release(int button = 1);
    void Click(const QPoint& at, int button = 1);
    void DoubleClick(const QPoint& at);

private:
    void Flush();

    void* m_display = nullptr;
};

} // namespace corvanta::test
