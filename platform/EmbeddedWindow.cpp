#include "platform/EmbeddedWindow.h"
#include "platform/X11ErrorTrap.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QTimer>
#include <QWidget>
#include <qguiapplication_platform.h>

#include <algorithm>
#include <cstdio>

// After Qt: Xlib defines macros (None, Bool, Status) that Qt's headers use as names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace platform {

namespace Internal {

namespace {

// Whether a window manager holds the window now: it lies in the manager's frame (not at the root),
// or the manager marked it as a normal or iconic top-level (WM_STATE).
bool HeldByManager(Display* display, ::Window window) {
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return false;
    if (children)
        XFree(children);
    if (parent != root)
        return true;
    const Atom wmState = XInternAtom(display, "WM_STATE", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    bool held = false;
    if (XGetWindowProperty(display, window, wmState, 0, 1, False, wmState, &type, &format, &items, &after,
                           &data) == Success &&
        data) {
        // 0 withdrawn, 1 normal, 3 iconic.
        held = format == 32 && items == 1 && reinterpret_cast<const long*>(data)[0] != 0;
        XFree(data);
    }
    return held;
}

// How long a window manager gets to let go of a window it holds.
constexpr int kWithdrawWaitMs = 3000;
constexpr int kWithdrawPollMs = 10;

} // namespace

// The native child of the host that the foreign window lives in; its destruction hands the
// foreign window back before X destroys it with this window.
//
// Under a window manager a top-level window is the manager's: reparented into its frame, and
// unmapped again by the manager when it lets go of it. So the window is first made
// override-redirect (no manager takes it as a top-level again, also from a map request it has not
// answered yet), withdrawn when a manager holds it, and taken into the holder and mapped only once
// the manager has let go of it (bounded by kWithdrawWaitMs, polled on the GUI thread's timer).
class EmbedHolder : public QWidget {
public:
    EmbedHolder(QWidget* host, Display* display, ::Window foreign)
        : QWidget(host), m_display(display), m_foreign(foreign) {
        setAttribute(Qt::WA_NativeWindow);
        setAttribute(Qt::WA_DontCreateNativeAncestors);
        m_poll.setInterval(kWithdrawPollMs);
        QObject::connect(&m_poll, &QTimer::timeout, this, [this] { Poll(); });
    }
    ~EmbedHolder() override { Release(); }

    ::Window Foreign() const { return m_adopted ? m_foreign : 0; }

    // False when the window does not exist. Otherwise the window is inside now, or will be as soon
    // as its window manager lets go of it.
    bool Adopt() {
        X11ErrorTrap trap(m_display);
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(m_display, m_foreign, &attributes) || trap.Failed()) {
            m_foreign = 0;
            return false;
        }
        m_overrideRedirect = attributes.override_redirect;
        XSetWindowAttributes change;
        change.override_redirect = True;
        XChangeWindowAttributes(m_display, m_foreign, CWOverrideRedirect, &change);
        const bool held = HeldByManager(m_display, m_foreign);
        if (held)
            XWithdrawWindow(m_display, m_foreign, DefaultScreen(m_display));
        if (trap.Failed()) {
            m_foreign = 0;
            return false;
        }
        if (!held) {
            TakeIn();
            return m_foreign != 0;
        }
        m_waited.start();
        m_poll.start();
        return true;
    }

    void Release() {
        m_poll.stop();
        if (!m_foreign)
            return;
        X11ErrorTrap trap(m_display);
        XSetWindowAttributes change;
        change.override_redirect = m_overrideRedirect;
        XChangeWindowAttributes(m_display, m_foreign, CWOverrideRedirect, &change);
        if (m_adopted) {
            ::Window root = DefaultRootWindow(m_display);
            int x = 0, y = 0;
            ::Window child = 0;
            XTranslateCoordinates(m_display, m_foreign, root, 0, 0, &x, &y, &child);
            XReparentWindow(m_display, m_foreign, root, x, y);
            XRemoveFromSaveSet(m_display, m_foreign);
        }
        m_foreign = 0;
        m_adopted = false;
    }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        if (!m_adopted)
            return;
        X11ErrorTrap trap(m_display);
        XResizeWindow(m_display, m_foreign, std::max(1, width()), std::max(1, height()));
    }

private:
    void Poll() {
        bool held = false;
        {
            X11ErrorTrap trap(m_display);
            held = HeldByManager(m_display, m_foreign);
            if (trap.Failed()) {
                // Gone meanwhile.
                m_poll.stop();
                m_foreign = 0;
                return;
            }
        }
        if (held && m_waited.elapsed() < kWithdrawWaitMs)
            return;
        m_poll.stop();
        if (held)
            std::fprintf(stderr, "{ EmbeddedWindow: window 0x%lx still held by the window manager }\n",
                         static_cast<unsigned long>(m_foreign));
        TakeIn();
    }

    void TakeIn() {
        X11ErrorTrap trap(m_display);
        XAddToSaveSet(m_display, m_foreign);
        XReparentWindow(m_display, m_foreign, static_cast<::Window>(winId()), 0, 0);
        XMoveResizeWindow(m_display, m_foreign, 0, 0, std::max(1, width()), std::max(1, height()));
        XMapWindow(m_display, m_foreign);
        if (trap.Failed()) {
            m_foreign = 0;
            return;
        }
        m_adopted = true;
    }

    Display* m_display;
    ::Window m_foreign;
    bool m_overrideRedirect = false;
    bool m_adopted = false;
    QTimer m_poll;
    QElapsedTimer m_waited;
};

} // namespace Internal

bool EmbeddingAvailable() {
    return Internal::QtX11Display() != nullptr;
}

std::uint32_t NativeWindowId(QWidget* widget) {
    if (!widget || !EmbeddingAvailable())
        return 0;
    return static_cast<std::uint32_t>(widget->winId());
}

CEmbeddedWindow::~CEmbeddedWindow() {
    Release();
}

bool CEmbeddedWindow::Embed(QWidget* host, std::uint32_t foreign, const QRect& rect) {
    Release();
    m_error.clear();
    Display* display = Internal::QtX11Display();
    if (!display) {
        m_error = "not available";
        return false;
    }
    if (!host || foreign == 0) {
        m_error = "no such window";
        return false;
    }
    auto* holder = new Internal::EmbedHolder(host, display, foreign);
    holder->setGeometry(rect);
    holder->show();
    holder->winId();
    if (!holder->Adopt()) {
        delete holder;
        m_error = "no such window";
        return false;
    }
    m_holder = holder;
    return true;
}

void CEmbeddedWindow::Fit(const QRect& rect) {
    if (m_holder)
        m_holder->setGeometry(rect);
}

void CEmbeddedWindow::Release() {
    if (m_holder) {
        m_holder->Release();
        delete m_holder.data();
    }
    m_holder = nullptr;
}

bool CEmbeddedWindow::IsEmbedded() const {
    return m_holder && m_holder->Foreign() != 0;
}

std::uint32_t CEmbeddedWindow::Foreign() const {
    return m_holder ? static_cast<std::uint32_t>(m_holder->Foreign()) : 0;
}

} // namespace platform
