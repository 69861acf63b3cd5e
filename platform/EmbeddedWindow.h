#pragma once
// Another process's window shown inside one of ours (SetParent across processes), on X11: the
// foreign window is reparented into a native child of the host widget and kept at the size of the
// rectangle it was given. X destroys every child window with its parent, also those of other
// processes, so the foreign window is handed back to the root window (at the same place on the
// screen) before that child goes: by Release, by this object's destruction, or when the host widget
// is destroyed first. While embedded the window is in our X save-set, so even a crash of our
// process leaves it alive.
//
// A window manager takes top-level windows into frames of its own and unmaps what it lets go of: an
// embedded window is override-redirect while it is ours (no manager takes it as a top-level), a
// window the manager holds is withdrawn first, and it is taken in and mapped once the manager has
// let go of it (at once without a manager; bounded by a few seconds).
//
// Outside X11 (Wayland, offscreen) embedding is not available: Embed fails with "not available" and
// the other program keeps its own top-level window. GUI thread only.

#include <QPointer>
#include <QRect>

#include <cstdint>
#include <string>

class QWidget;

namespace platform {

namespace Internal {
class EmbedHolder;
}

// True when the session is X11, where windows can be embedded across processes.
bool EmbeddingAvailable();
// The widget's native (X11) window id, made native if it was not; 0 outside X11.
std::uint32_t NativeWindowId(QWidget* widget);

class CEmbeddedWindow {
public:
    CEmbeddedWindow() = default;
    ~CEmbeddedWindow();
    CEmbeddedWindow(const CEmbeddedWindow&) = delete;
    CEmbeddedWindow& operator=(const CEmbeddedWindow&) = delete;

    // Shows the native window `foreign` inside host, filling rect (host coordinates). A window
    // embedded before is released first. False outside X11 or when the window does not exist
    // (ErrorText tells which). True when the window is inside, or will be once its window manager
    // has let go of it (IsEmbedded tells which; the GUI thread's events take it in).
    bool Embed(QWidget* host, std::uint32_t foreign, const QRect& rect);
    // Moves and sizes the embedded window to rect (host coordinates).
    void Fit(const QRect& rect);
    // Hands the window back to the root window.
    void Release();

    // The window lies inside the host.
    bool IsEmbedded() const;
    std::uint32_t Foreign() const;
    const std::string& ErrorText() const { return m_error; }

private:
    QPointer<Internal::EmbedHolder> m_holder;
    std::string m_error;
};

} // namespace platform
