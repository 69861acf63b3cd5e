#include "outside/capturio/X11VideoOutput.h"

#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <bit>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

namespace capturio {

namespace {

constexpr std::uint8_t kDepth = 24;

// The root screen is 24-bit true colour, red, green and blue in the bytes QRgb keeps them, pixels
// of 32 bits in our byte order: our pictures then go to the server as they are.
bool TakesOurPixels(xcb_connection_t* c, const xcb_screen_t* screen) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    const auto order =
        std::endian::native == std::endian::little ? XCB_IMAGE_ORDER_LSB_FIRST : XCB_IMAGE_ORDER_MSB_FIRST;
    if (setup->image_byte_order != order || screen->root_depth != kDepth)
        return false;
    bool pixels = false;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == kDepth)
            pixels = f.data->bits_per_pixel == 32;
    if (!pixels)
        return false;
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d)) {
        if (d.data->depth != kDepth)
            continue;
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
            if (v.data->visual_id == screen->root_visual)
                return v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR && v.data->red_mask == 0xff0000u &&
                       v.data->green_mask == 0xff00u && v.data->blue_mask == 0xffu;
    }
    return false;
}

} // namespace

std::unique_ptr<CX11VideoOutput> CX11VideoOutput::Open() {
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (!c || xcb_connection_has_error(c)) {
        if (c)
            xcb_disconnect(c);
        return nullptr;
    }
    const xcb_screen_t* screen = nullptr;
    for (auto s = xcb_setup_roots_iterator(xcb_get_setup(c)); s.rem; xcb_screen_next(&s), --screenNumber)
        if (screenNumber == 0) {
            screen = s.data;
            break;
        }
    bool usable = false;
    if (screen && TakesOurPixels(c, screen) && xcb_get_extension_data(c, &xcb_shm_id)->present) {
        auto* version = xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr);
        usable = version &&
                 (version->major_version > 1 || (version->major_version == 1 && version->minor_version >= 2));
        std::free(version);
    }
    if (!usable) {
        xcb_disconnect(c);
        return nullptr;
    }
    // A GC of the root serves every window of its depth on that screen; the server sends no
    // exposure events for our puts.
    const std::uint32_t gc = xcb_generate_id(c);
    const std::uint32_t noExposures = 0;
    xcb_create_gc(c, gc, screen->root, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    return std::unique_ptr<CX11VideoOutput>(new CX11VideoOutput(c, gc));
}

CX11VideoOutput::CX11VideoOutput(xcb_connection_t* connection, std::uint32_t gc)
    : m_connection(connection), m_gc(gc) {}

CX11VideoOutput::~CX11VideoOutput() {
    for (Buffer& buffer : m_buffers)
        Release(buffer);
    xcb_free_gc(m_connection, m_gc);
    xcb_flush(m_connection);
    xcb_disconnect(m_connection);
}

bool CX11VideoOutput::Failed() {
    if (!m_failed && xcb_connection_has_error(m_connection))
        m_failed = true;
    return m_failed;
}

void CX11VideoOutput::ReadErrors() {
    // Errors of our requests come as events (we sent them unchecked), read from the connection with
    // the answers to the fences (no read of its own). A window that is gone or not yet known to the
    // server (Qt makes it on its own connection) only loses a picture; anything else means the server
    // will not take our pictures.
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(m_connection)) {
        if (event->response_type == 0) {
            const auto* error = reinterpret_cast<const xcb_generic_error_t*>(event);
            if (error->error_code != XCB_WINDOW && error->error_code != XCB_DRAWABLE)
                m_failed = true;
        }
        std::free(event);
    }
}

bool CX11VideoOutput::IsFree(Buffer& buffer) {
    if (!buffer.fenced)
        return true;
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    if (!xcb_poll_for_reply(m_connection, buffer.fence, &reply, &error))
        return false;
    std::free(reply);
    std::free(error);
    buffer.fenced = false;
    return true;
}

void CX11VideoOutput::Release(Buffer& buffer) {
    if (buffer.fenced)
        xcb_discard_reply(m_connection, buffer.fence);
    buffer.fenced = false;
    if (buffer.segment)
        xcb_shm_detach(m_connection, buffer.segment);
    // The server keeps its own mapping until it read the detach, after every put before it.
    if (buffer.address)
        munmap(buffer.address, buffer.capacity);
    buffer = Buffer();
}

bool CX11VideoOutput::Reserve(Buffer& buffer, std::size_t bytes) {
    if (buffer.address && buffer.capacity >= bytes)
        return true;
    Release(buffer);
    const int fd = memfd_create("corvanta-preview", MFD_CLOEXEC);
    if (fd < 0)
        return false;
    void* address = MAP_FAILED;
    if (ftruncate(fd, static_cast<off_t>(bytes)) == 0)
        address = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (address == MAP_FAILED) {
        close(fd);
        return false;
    }
    // The descriptor goes to the server (xcb closes ours once sent). The only round trip here: a
    // refused segment must not be drawn from.
    const std::uint32_t segment = xcb_generate_id(m_connection);
    if (xcb_generic_error_t* error =
            xcb_request_check(m_connection, xcb_shm_attach_fd_checked(m_connection, segment, fd, 1))) {
        std::free(error);
        munmap(address, bytes);
        m_failed = true;
        return false;
    }
    buffer.segment = segment;
    buffer.address = address;
    buffer.capacity = bytes;
    return true;
}

QRgb* CX11VideoOutput::Begin(int width, int height) {
    m_writing = -1;
    if (Failed() || width <= 0 || height <= 0 || width > 32767 || height > 32767)
        return nullptr;
    // The buffer not on the screen first, so that an exposure meanwhile still finds the last picture.
    const int other = m_shown == 0 ? 1 : 0;
    int index = -1;
    if (IsFree(m_buffers[other]))
        index = other;
    else if (m_shown >= 0 && IsFree(m_buffers[m_shown]))
        index = m_shown;
    ReadErrors();
    if (index < 0 || m_failed)
        return nullptr;
    Buffer& buffer = m_buffers[index];
    if (!Reserve(buffer, static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * sizeof(QRgb)))
        return nullptr;
    buffer.width = width;
    buffer.height = height;
    buffer.area = QRect();
    if (m_shown == index)
        m_shown = -1;
    m_writing = index;
    return static_cast<QRgb*>(buffer.address);
}

void CX11VideoOutput::Put(std::uint32_t window, const QRect& area) {
    if (m_writing < 0)
        return;
    m_shown = m_writing;
    m_writing = -1;
    m_buffers[m_shown].area = area;
    PutBuffer(m_buffers[m_shown], window, area);
}

bool CX11VideoOutput::PutAgain(std::uint32_t window, int width, int height, const QRect& area) {
    if (Failed() || m_shown < 0)
        return false;
    Buffer& buffer = m_buffers[m_shown];
    if (buffer.width != width || buffer.height != height || !buffer.area.contains(area))
        return false;
    PutBuffer(buffer, window, area);
    return true;
}

void CX11VideoOutput::PutBuffer(Buffer& buffer, std::uint32_t window, const QRect& area) {
    const QRect part = area & QRect(0, 0, buffer.width, buffer.height);
    if (part.isEmpty())
        return;
    const auto x = static_cast<std::int16_t>(part.x()), y = static_cast<std::int16_t>(part.y());
    xcb_shm_put_image(m_connection, window, m_gc, static_cast<std::uint16_t>(buffer.width),
                      static_cast<std::uint16_t>(buffer.height), static_cast<std::uint16_t>(x),
                      static_cast<std::uint16_t>(y), static_cast<std::uint16_t>(part.width()),
                      static_cast<std::uint16_t>(part.height()), x, y, kDepth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0,
                      buffer.segment, 0);
    // Answered once the server has done the put: the fence of the buffer. A newer one replaces an older
    // (its answer comes after).
    if (buffer.fenced)
        xcb_discard_reply(m_connection, buffer.fence);
    buffer.fence = xcb_get_input_focus(m_connection).sequence;
    buffer.fenced = true;
    xcb_flush(m_connection);
}

} // namespace capturio
