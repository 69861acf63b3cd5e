#pragma once
// CLumivueWnd: the video display window, what the user sees of the camera. The panel's cell shows
// it inside itself (on X11 it embeds this window by its native id; elsewhere it stays a window of
// its own). It keeps the video window (into which the capture library renders) centred, and paints
// a message instead of video while there is none. It is a window of the message layer: WM_SIZE
// posted to its id recomputes the layout.

#include "platform/MessageWindow.h"
#include "platform/WinTypes.h"

#include <QPointer>
#include <QWidget>

#include <atomic>
#include <string>

class CCapvid;
class QSize;

// How far the video reaches beyond the display window on each side (half the excess plus one), 0
// when it fits; frame coordinates of clicks and overlays add them.
extern std::atomic<int> g_clipOffsetX;
extern std::atomic<int> g_clipOffsetY;

// The zoom in percent that fits a frame into the window: the display size's share of the capture
// size (at most 1) times the share of the displayed frame that the window holds (at most 100).
float AutomaticZoom(const QSize& display, const QSize& capture, const QSize& window);

// What the display window reads of the camera it shows.
class IDisplayOwner {
public:
    // The capture object (null without a camera): the capture area painted, the zoom fitted.
    virtual CCapvid* DisplayCapture() const = 0;
    // "Zoom\DigitalEnabled" and "Zoom\AutoAdjust" both on: a resize fits the zoom to the frame.
    virtual bool AutomaticZoomOn() const = 0;
    // No video: the message is painted instead.
    virtual bool IsVideoMissing() const = 0;
    // Where a close of the display window goes (XBUTTON_CLICKED), as the main window's close does.
    virtual HWND CloseTarget() const = 0;

protected:
    ~IDisplayOwner() = default;
};

class CLumivueWnd : public QWidget {
    Q_OBJECT
public:
    inline static constexpr UINT WM_SIZE_MESSAGE = 0x0005;

    // Created hidden, 352 x 288, titled "Lumivue". owner may be null (no capture, no message).
    explicit CLumivueWnd(IDisplayOwner* owner);
    ~CLumivueWnd() override;

    // The text painted while the main window has no video (no repaint of its own).
    void SetMessage(const std::string& text) { m_message = text; }
    const std::string& GetMessage() const { return m_message; }
    // Shows (non-zero) or hides the window; returns 1.
    int Show(int flag);
    // The window the library renders into.
    void SetVideoChild(QWidget* child) { m_videoChild = child; }
    QWidget* GetVideoChild() const { return m_videoChild; }
    // The digital zoom factor (1.0 = none) that scales the painted capture area.
    void SetZoomFactor(float factor) { m_zoomFactor = factor; }
    float GetZoomFactor() const { return m_zoomFactor; }
    HWND GetSafeHwnd() const { return m_window.Id(); }
    // Centres the video window, works out the clipping offsets and, with automatic digital zoom,
    // zooms to fit the frame into the window.
    void OnSize();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void GiveFocusToVideo();
    void FitZoom();

    platform::CMessageWindow m_window;
    IDisplayOwner* m_owner;
    std::string m_message = "Video Device Lost";
    QPointer<QWidget> m_videoChild;
    float m_zoomFactor = 1.0f;
};
