#pragma once
// The preview's own way to an X server: pictures go to the widget's window through shared memory
// (MIT-SHM) on a connection of the preview's own, without Qt's backing store. Qt's store waits for
// the server (a round trip) before every paint that overwrites what it last put, and copies the
// picture once more; here two buffers take turns, and a buffer is written again only once the
// server answered a request sent after its put (looked at without waiting, on the next frame).
// Nobody reads that connection but this object, so the server's answers wake no thread.
//
// One thread at a time (the preview calls it under its draw lock, from the capture thread or the GUI
// thread); nothing waits on the server per picture: a round trip happens only when the connection
// opens and when a buffer is made for a larger picture.

#include <QRect>
#include <QtGui/qrgb.h>

#include <cstddef>
#include <cstdint>
#include <memory>

struct xcb_connection_t;

namespace capturio {

class CX11VideoOutput {
public:
    // Null when the X server of $DISPLAY cannot take our pictures as they are: no connection, no
    // MIT-SHM 1.2 (segments passed as descriptors), or a screen that is not 24-bit true colour with
    // 32-bit pixels in our byte order.
    static std::unique_ptr<CX11VideoOutput> Open();
    ~CX11VideoOutput();
    CX11VideoOutput(const CX11VideoOutput&) = delete;
    CX11VideoOutput& operator=(const CX11VideoOutput&) = delete;

    // A buffer for the next picture, width x height opaque RGB32 pixels, width pixels a row; null
    // while the server still reads both buffers (the picture is then skipped) or when no buffer can be
    // made (see Failed()).
    QRgb* Begin(int width, int height);
    // Puts the area of the picture written since Begin() onto the same area of the window (only that
    // area need have been written).
    void Put(std::uint32_t window, const QRect& area);
    // Puts the area of the last picture again (the window was exposed); false when there is none of
    // this size whose put area covers it.
    bool PutAgain(std::uint32_t window, int width, int height, const QRect& area);
    // The server refused our pictures (or the connection broke): the caller draws another way.
    bool Failed();

private:
    struct Buffer {
        std::uint32_t segment = 0;
        void* address = nullptr;
        std::size_t capacity = 0;
        int width = 0;
        int height = 0;
        QRect area; // what was written and put
        // A request sent after the buffer's last put, not yet answered.
        unsigned fence = 0;
        bool fenced = false;
    };

    explicit CX11VideoOutput(xcb_connection_t* connection, std::uint32_t gc);
    bool IsFree(Buffer& buffer);
    bool Reserve(Buffer& buffer, std::size_t bytes);
    void Release(Buffer& buffer);
    void PutBuffer(Buffer& buffer, std::uint32_t window, const QRect& area);
    void ReadErrors();

    xcb_connection_t* m_connection;
    std::uint32_t m_gc;
    Buffer m_buffers[2];
    int m_writing = -1;
    int m_shown = -1;
    bool m_failed = false;
};

} // namespace capturio
