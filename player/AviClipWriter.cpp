/*
 * Writes the frames of one video into an AVI file through platform::CAviFile. The writer starts in
 * State::First, and the first appended frame opens the file, stream and format at that frame's
 * size, then moves to State::Usual. After that, frames must match the size. Release, or any
 * failure while opening, closes the file and sets State::Closed, after which every append answers
 * E_FAIL.
 */
#include "player/AviClipWriter.h"

#include "platform/MessageBox.h"

#include <QImage>
#include <QPainter>

#include <cstring>

namespace {
constexpr LONG S_OK_VALUE = 0;
}

CAviClipWriter::CAviClipWriter(const std::string& path, const char* codec, int rate, int keyEvery)
    : m_path(path), m_rate(rate), m_keyEvery(keyEvery) {
    // A longer path is refused rather than cut (a cut one names another file).
    if (m_path.size() > 260)
        m_path.clear();
    // The codec's first four characters are packed with the first in the lowest byte: "XVID" puts
    // X in bits 0 to 7 and D in bits 24 to 31. A shorter or null codec leaves the upper bytes
    // zero.
    for (int i = 0; i < 4 && codec && codec[i]; ++i)
        m_handler |= static_cast<DWORD>(static_cast<unsigned char>(codec[i])) << (8 * i);
}

CAviClipWriter::~CAviClipWriter() {
    Release();
}

void CAviClipWriter::Release() {
    m_file.Close();
    m_state = State::Closed;
}

LONG CAviClipWriter::Fail(const char* text, UINT icon) {
    if (text)
        platform::MessageBox(0, text, "Error", MB_OK | icon);
    Release();
    return E_FAIL;
}

LONG CAviClipWriter::OpenFor(int width, int height, int bits, bool bottomUp, bool raw) {
    // The steps of the AVI library in order; each failure names its step.
    if (!m_file.Open(m_path))
        return Fail("Unable to Create the Movie File", MB_ICONERROR);
    platform::AviStreamHeader header;
    header.handler = m_handler;
    header.rate = m_rate;
    header.width = width;
    header.height = height;
    header.name = "Video Stream";
    // This failure shows a box only for raw frames; for the other kinds it closes the writer
    // without a message.
    if (!m_file.CreateStream(header))
        return Fail(raw ? "Unable to Create Stream" : nullptr, MB_ICONERROR);
    if (!m_file.MakeCompressedStream(m_keyEvery))
        return Fail("Unable to Create Compressed Stream", 0);
    if (!m_file.SetFormat(width, height, bits, bottomUp))
        return Fail("Unable to Set Format", 0);
    m_width = width;
    m_height = height;
    m_bits = bits;
    m_state = State::Usual;
    return S_OK_VALUE;
}

LONG CAviClipWriter::AppendBitmap(const QImage& image) {
    if (m_state == State::Closed || image.isNull())
        return E_FAIL;
    // Drawing onto an RGB32 frame filled with opaque black turns any image format into 4 bytes per
    // pixel and flattens transparency onto black.
    QImage frame(image.size(), QImage::Format_RGB32);
    frame.fill(0xFF000000);
    {
        QPainter painter(&frame);
        painter.drawImage(0, 0, image);
    }
    if (m_state == State::First) {
        // Bitmap frames open the file with 32-bit, top-down rows.
        const LONG opened = OpenFor(frame.width(), frame.height(), 32, false, false);
        if (opened != S_OK_VALUE)
            return opened;
    }
    if (frame.width() != m_width || frame.height() != m_height)
        return E_FAIL;
    const std::size_t size =
        static_cast<std::size_t>(frame.bytesPerLine()) * static_cast<std::size_t>(frame.height());
    return m_file.Write(frame.constBits(), size) ? S_OK_VALUE : E_FAIL;
}

LONG CAviClipWriter::AppendYuv420(int width, int height, const BYTE* const planes[3], const int strides[3]) {
    if (m_state == State::Closed || !planes)
        return E_FAIL;
    // The file's format is the one AppendBitmap sets, so that either kind of frame can follow.
    if (m_state == State::First) {
        const LONG opened = OpenFor(width, height, 32, false, false);
        if (opened != S_OK_VALUE)
            return opened;
    }
    if (width != m_width || height != m_height)
        return E_FAIL;
    return m_file.WriteFullRangeYuv420(planes, strides) ? S_OK_VALUE : E_FAIL;
}

LONG CAviClipWriter::AppendRaw(int width, int height, const BYTE* bits, int bitsPerPixel) {
    if (m_state == State::Closed || !bits)
        return E_FAIL;
    if (m_state == State::First) {
        const LONG opened = OpenFor(width, height, bitsPerPixel, true, true);
        if (opened != S_OK_VALUE)
            return opened;
    }
    // A smaller frame is written at its own size; only a larger one is refused, and it gets 1
    // rather than E_FAIL.
    if (width > m_width || height > m_height)
        return 1;
    // For 640 x 480 at 24 bits this is 921600 bytes; the rows are taken as packed, with no
    // padding.
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                             static_cast<std::size_t>(bitsPerPixel) / 8;
    return m_file.Write(bits, size) ? S_OK_VALUE : E_FAIL;
}
