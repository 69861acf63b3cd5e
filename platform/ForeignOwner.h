#pragma once
// A window of ours owned by a window of another process (a property frame shown for another
// program's window), on X11: our window becomes transient for the top-level window that holds the
// owner (the owner may sit inside a window of a third process, as a camera's video does inside a
// panel cell) and is placed at an offset from the owner's top-left corner. The window manager keeps
// it above that window; modality stays within our own process.
//
// GUI thread only.

#include <QPoint>

#include <cstdint>

class QWidget;

namespace platform {

// True when windows can be shown: a QGuiApplication runs already, QT_QPA_PLATFORM names a platform
// other than xcb, or the X display answers. Asked before a program without a window of its own
// makes its QApplication, which ends the process when it cannot open the display.
bool WindowsAvailable();

// Call after window was shown. With an owner (an X11 window id) that exists: window is made
// transient for the owner's top-level window and moved to the owner's corner plus offset, and the
// answer is true. With owner 0, one that is gone, or outside X11: window belongs to no window (no
// WM_TRANSIENT_FOR), is moved to offset on the screen, and the answer is false.
bool SetForeignOwner(QWidget* window, std::uint32_t owner, const QPoint& offset);

} // namespace platform
