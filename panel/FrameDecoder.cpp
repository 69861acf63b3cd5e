#include "panel/FrameDecoder.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QPainter>

#include <turbojpeg.h>

#include <algorithm>

namespace {

// QImage::Format_RGB32 as bytes: 0xffRRGGBB in the machine's word order.
constexpr TJPF kDecodedPixelFormat = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? TJPF_BGRA : TJPF_ARGB;

int ScaledDimension(int dimension, int eighths) {
    return (dimension * eighths + 7) / 8; // as libjpeg rounds a scaled output size
}

// An image of that size in the painter's format: the one given when nobody else holds it.
QImage ReusedPicture(QImage& given, const QSize& size) {
    if (given.size() == size && given.format() == QImage::Format_RGB32 && given.isDetached())
        return std::move(given);
    return QImage(size, QImage::Format_RGB32);
}

// Where the picture goes: its place in the area (empty without an area, where nothing is drawn).
QSize PlaceOf(const QSize& frame, const QSize& area) {
    return area.isEmpty() ? QSize() : CFrameDecoder::Fitted(frame, area);
}

} // namespace

CFrameDecoder::CFrameDecoder() : m_handle(tjInitDecompress()) {}

CFrameDecoder::~CFrameDecoder() {
    if (m_handle)
        tjDestroy(static_cast<tjhandle>(m_handle));
}

QSize CFrameDecoder::Fitted(const QSize& frame, const QSize& area) {
    return frame.scaled(area, Qt::KeepAspectRatio);
}

int CFrameDecoder::ScaleEighths(const QSize& frame, const QSize& fitted) {
    // Only the scales libjpeg-turbo decodes with its vector code: the others (3/8, 5/8, 6/8, 7/8)
    // cost more than the whole picture (5/8 of a 640 x 480 frame twice its full decode). A scale
    // that falls short of the place by at most kStretchPercent per side is stretched into it: a
    // picture a pixel or two wider than half the frame looks the same from half the decode.
    const auto covers = [](int scaled, int place) {
        return 100 * (place - scaled) <= kStretchPercent * place;
    };
    for (int eighths : {1, 2, 4})
        if (covers(ScaledDimension(frame.width(), eighths), fitted.width()) &&
            covers(ScaledDimension(frame.height(), eighths), fitted.height()))
            return eighths;
    return 8;
}

bool CFrameDecoder::WithinBounds(const QSize& frame, const QSize& decoded, const QSize& place) {
    // The smallest scale of the largest frame is allowed whatever the place: a legitimate frame in a
    // small cell shows, and a cell's decode stays within 1024 a side where its place is smaller.
    constexpr int kSmallestDecodeSide = kMaxFrameSide / 8;
    return frame.width() <= kMaxFrameSide && frame.height() <= kMaxFrameSide && !place.isEmpty() &&
           decoded.width() <= std::max(kSmallestDecodeSide, kMaxDecodeTimesPlace * place.width()) &&
           decoded.height() <= std::max(kSmallestDecodeSide, kMaxDecodeTimesPlace * place.height());
}

CFrameDecoder::Outcome CFrameDecoder::DecodeScaled(const unsigned char* bytes, unsigned long size,
                                                   const QSize& area, QImage& given, QImage& decoded,
                                                   QSize& frameSize, QSize& fitted) {
    const auto handle = static_cast<tjhandle>(m_handle);
    int width = 0, height = 0, subsampling = 0, colours = 0;
    if (!handle || tjDecompressHeader3(handle, bytes, size, &width, &height, &subsampling, &colours) != 0 ||
        width <= 0 || height <= 0)
        return Outcome::Unreadable;
    frameSize = QSize(width, height);
    fitted = PlaceOf(frameSize, area);
    const int eighths = ScaleEighths(frameSize, fitted);
    const QSize scaled(ScaledDimension(width, eighths), ScaledDimension(height, eighths));
    if (!WithinBounds(frameSize, scaled, fitted))
        return Outcome::Refused;
    // A scale that lands on the place exactly is decoded into the picture handed over.
    decoded = scaled == fitted ? ReusedPicture(given, scaled) : ReusedPicture(m_scaled, scaled);
    if (decoded.isNull())
        return Outcome::Refused;
    const int result =
        tjDecompress2(handle, bytes, size, decoded.bits(), decoded.width(),
                      static_cast<int>(decoded.bytesPerLine()), decoded.height(), kDecodedPixelFormat, 0);
    // A warning (data ending early, a damaged stretch) still leaves the picture as far as it decoded,
    // as Qt's reader shows it.
    return result == 0 || tjGetErrorCode(handle) == TJERR_WARNING ? Outcome::Decoded : Outcome::Unreadable;
}

QImage CFrameDecoder::ReadByQt(const char* data, int length, const QSize& area, QSize& frameSize,
                               QSize& fitted) {
    QByteArray bytes = QByteArray::fromRawData(data, length);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "JPEG");
    frameSize = reader.size();
    fitted = PlaceOf(frameSize, area);
    // The least it can decode is the place itself; past the bounds whole, it reads at the place.
    if (!frameSize.isValid() || !WithinBounds(frameSize, fitted, fitted))
        return QImage();
    if (!WithinBounds(frameSize, frameSize, fitted))
        reader.setScaledSize(fitted);
    return reader.read().convertToFormat(QImage::Format_RGB32);
}

bool CFrameDecoder::Decode(const char* data, int length, const QSize& area, QImage& image, QSize& frameSize) {
    QImage given = std::move(image);
    image = QImage();
    frameSize = QSize();
    if (length <= 0)
        return false;
    QImage decoded;
    QSize frame, fitted;
    const Outcome outcome =
        DecodeScaled(reinterpret_cast<const unsigned char*>(data), static_cast<unsigned long>(length), area,
                     given, decoded, frame, fitted);
    if (outcome == Outcome::Refused)
        return false;
    if (outcome == Outcome::Unreadable) {
        // What the decoder cannot convert (a CMYK picture) Qt's reader may still show.
        decoded = ReadByQt(data, length, area, frame, fitted);
        if (decoded.isNull())
            return false;
    }
    if (decoded.size() != fitted) {
        // Into its place as the painter scales a picture (no smoothing).
        QImage placed = ReusedPicture(given, fitted);
        QPainter painter(&placed);
        painter.drawImage(QRect(QPoint(0, 0), fitted), decoded);
        painter.end();
        m_scaled = std::move(decoded); // decoded into again with the next frame
        decoded = std::move(placed);
    }
    image = std::move(decoded);
    frameSize = frame;
    return true;
}
