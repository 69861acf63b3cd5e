#include "platform/EmbeddedWindow.h"

#include <QGuiApplication>
#include <QResizeEvent>
#include <QWidget>
#include <qguiapplication_platform.h>

// After Qt: Xlib defines macros (None, Bool, Status) that Qt's headers use as names.
#include <X11/Xlib.h>

namespace platform {

namespace Internal {

namespace {

Display* QtDisplay() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

int g_errors = 0;
int CountError(Display*, XErrorEvent*) {
    ++g_errors;
    return 0;
}

// Errors of our requests are counted instead of ending the process (the foreign window may go at
// any moment). The requests run on Qt's own connection, so they follow Qt's in order.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display) : m_display(display) {
        XSync(m_display, False);
        g_errors = 0;
        m_previous = XSetErrorHandler(CountError);
    }
    ~ErrorTrap() {
        XSync(m_display, False);
        XSetErrorHandler(m_previous);
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;
    bool Failed() {
        XSync(m_display, False);
        return g_errors != 0;
    }

private:
    Display* m_display;
    XErrorHandler m_previous = nullptr;
};

} // namespace

// The native child of the host that the foreign window lives in; its destruction hands the
// foreign window back before X destroys it with this window.
class EmbedHolder : public QWidget {
public:
    EmbedHolder(QWidget* host, Display* display, ::Window foreign)
        : QWidget(host), m_display(display), m_foreign(foreign) {
        setAttribute(Qt::WA_NativeWindow);
        setAttribute(Qt::WA_DontCreateNativeAncestors);
    }
    ~EmbedHolder() override { Release(); }

    ::Window Foreign() const { return m_foreign; }

    bool Adopt() {
        ErrorTrap trap(m_display);
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(m_display, m_foreign, &attributes) || trap.Failed())
            return false;
        XAddToSaveSet(m_display, m_foreign);
        XReparentWindow(m_display, m_foreign, static_cast<::Window>(winId()), 0, 0);
        XMoveResizeWindow(m_display, m_foreign, 0, 0, std::max(1, width()), std::max(1, height()));
        XMapWindow(m_display, m_foreign);
        if (trap.Failed()) {
            m_foreign = 0;
            return false;
        }
        return true;
    }

    void Release() {
        if (!m_foreign)
            return;
        ErrorTrap trap(m_display);
        ::Window root = DefaultRootWindow(m_display);
        int x = 0, y = 0;
        ::Window child = 0;
        XTranslateCoordinates(m_display, m_foreign, root, 0, 0, &x, &y, &child);
        XReparentWindow(m_display, m_foreign, root, x, y);
        XRemoveFromSaveSet(m_display, m_foreign);
        m_foreign = 0;
    }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        if (!m_foreign)
            return;
        ErrorTrap trap(m_display);
        XResizeWindow(m_display, m_foreign, std::max(1, width()), std::max(1, height()));
    }

private:
    Display* m_display;
    ::Window m_foreign;
};

} // namespace Internal

bool EmbeddingAvailable() {
    return Internal::QtDisplay() != nullptr;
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
    Display* display = Internal::QtDisplay();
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
