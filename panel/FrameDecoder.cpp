#include "panel/FrameDecoder.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QPainter>

#include <turbojpeg.h>

#include <algorithm>
#include <cstring>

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

// The frame headers libjpeg-turbo decodes: baseline, extended and progressive, with Huffman or
// arithmetic coding. The other SOFn markers (lossless, hierarchical) it refuses.
bool IsDecodedFrameHeader(unsigned char marker) {
    return marker == 0xC0 || marker == 0xC1 || marker == 0xC2 || marker == 0xC9 || marker == 0xCA;
}

bool IsFrameHeader(unsigned char marker) {
    // 0xC4 (Huffman tables), 0xC8 (reserved) and 0xCC (arithmetic conditioning) share the range.
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Whether the decoder wrote every row of the picture, each begun with a transparent pixel before.
bool EveryRowWritten(const QImage& picture) {
    for (int y = 0; y < picture.height(); ++y)
        if (qAlpha(reinterpret_cast<const QRgb*>(picture.constScanLine(y))[0]) != 0xFF)
            return false;
    return true;
}

long long RoundedUp(long long value, int multiple) {
    return (value + multiple - 1) / multiple * multiple;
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

long long CFrameDecoder::HeldCoefficientBytes(const unsigned char* data, unsigned long length, int& scans,
                                              long long& blocks) {
    scans = 0;
    blocks = 0;
    // libjpeg reads a frame only from its start marker on.
    if (length < 2 || data[0] != 0xFF || data[1] != 0xD8)
        return -1;
    constexpr int kMaxComponents = 10; // libjpeg's own limit
    struct Sampling {
        int h = 1, v = 1;
    } sampling[kMaxComponents];
    int components = 0, width = 0, height = 0;
    bool header = false, progressive = false, arithmetic = false, everyComponentInEachScan = true,
         cutScan = false;
    unsigned long at = 2;
    // Every step moves on by at least a byte, and every length is checked against what is left.
    while (at < length) {
        // The next marker as libjpeg finds it: what comes before an 0xFF (a scan's coded data, or
        // bytes that belong nowhere) is passed over, and so are fill bytes and a stuffed zero.
        const void* found = std::memchr(data + at, 0xFF, length - at);
        if (!found)
            break;
        at = static_cast<unsigned long>(static_cast<const unsigned char*>(found) - data) + 1;
        while (at < length && data[at] == 0xFF)
            ++at;
        if (at >= length)
            break;
        const unsigned char marker = data[at++];
        // A stuffed zero, TEM or a restart marker: no segment follows. Nor does libjpeg read a length
        // after any other marker below 0xC0: where a restart is due it passes over one to the next
        // marker (a scan's header among them), and anywhere else it refuses the frame. Read so, no
        // scan that libjpeg reads hides from the count.
        if (marker < 0xC0 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        if (marker == 0xD8 || marker == 0xD9)
            break; // a second start, where libjpeg stops, or the end
        if (length - at < 2)
            break;
        const unsigned long size = static_cast<unsigned long>(data[at] << 8 | data[at + 1]);
        if (size < 2)
            return -1;
        if (size > length - at) {
            // The data ends inside the segment. libjpeg completes it with the end marker it makes up
            // at the end of the data, and so may still read a scan whose header is cut: it counts.
            cutScan = marker == 0xDA && header;
            break;
        }
        const unsigned char* segment = data + at + 2;
        const unsigned long segmentLength = size - 2;
        at += size;
        if (IsFrameHeader(marker) && !header) {
            // Precision, height, width, the component count, then 3 bytes a component: its id, its
            // sampling factors (horizontal in the high half) and its table.
            if (!IsDecodedFrameHeader(marker) || segmentLength < 6)
                return -1;
            height = segment[1] << 8 | segment[2];
            width = segment[3] << 8 | segment[4];
            components = segment[5];
            if (width == 0 || height == 0 || components == 0 || components > kMaxComponents ||
                segmentLength < 6 + 3UL * static_cast<unsigned long>(components))
                return -1;
            for (int i = 0; i < components; ++i) {
                sampling[i] = {segment[7 + 3 * i] >> 4, segment[7 + 3 * i] & 15};
                if (sampling[i].h < 1 || sampling[i].h > 4 || sampling[i].v < 1 || sampling[i].v > 4)
                    return -1;
            }
            header = true;
            progressive = marker == 0xC2 || marker == 0xCA;
            arithmetic = marker == 0xC9 || marker == 0xCA;
        } else if (marker == 0xDA) {
            // A scan before the frame header is refused by libjpeg; the scan's header begins with
            // the number of components it holds.
            if (!header || segmentLength < 1)
                return -1;
            ++scans;
            if (segment[0] < components)
                everyComponentInEachScan = false;
        }
    }
    if (!header || scans == 0)
        return -1;
    scans += cutScan;
    // Every component's blocks, its rows and columns rounded up to its sampling factors.
    long long frameBlocks = 0;
    int hMax = 1, vMax = 1;
    for (int i = 0; i < components; ++i) {
        hMax = std::max(hMax, sampling[i].h);
        vMax = std::max(vMax, sampling[i].v);
    }
    for (int i = 0; i < components; ++i) {
        const long long across = (static_cast<long long>(width) * sampling[i].h + 8 * hMax - 1) / (8 * hMax);
        const long long down = (static_cast<long long>(height) * sampling[i].v + 8 * vMax - 1) / (8 * vMax);
        frameBlocks += RoundedUp(across, sampling[i].h) * RoundedUp(down, sampling[i].v);
    }
    blocks = frameBlocks * (arithmetic ? kArithmeticBlockCost : 1);
    // One scan of every component is decoded a row of blocks at a time; else all of them are held.
    if (!progressive && everyComponentInEachScan && scans == 1)
        return 0;
    return frameBlocks * 64 * 2;
}

CFrameDecoder::Outcome CFrameDecoder::DecodeScaled(const unsigned char* bytes, unsigned long size,
                                                   const QSize& area, QImage& given, QImage& decoded,
                                                   QSize& frameSize, QSize& fitted) {
    const auto handle = static_cast<tjhandle>(m_handle);
    int width = 0, height = 0, subsampling = 0, colours = 0;
    if (!handle || tjDecompressHeader3(handle, bytes, size, &width, &height, &subsampling, &colours) != 0 ||
        width <= 0 || height <= 0)
        return Outcome::Unconverted;
    frameSize = QSize(width, height);
    fitted = PlaceOf(frameSize, area);
    const int eighths = ScaleEighths(frameSize, fitted);
    const QSize scaled(ScaledDimension(width, eighths), ScaledDimension(height, eighths));
    if (!WithinBounds(frameSize, scaled, fitted))
        return fitted.isEmpty() ? Outcome::NoPicture : Outcome::BeyondBounds;
    // A scale that lands on the place exactly is decoded into the picture handed over.
    decoded = scaled == fitted ? ReusedPicture(given, scaled) : ReusedPicture(m_scaled, scaled);
    if (decoded.isNull())
        return Outcome::BeyondBounds; // more than the memory left
    // Each row begins with a transparent pixel, which the decoder overwrites with an opaque one when
    // it writes the row: a decode that gave up tells so which rows it wrote.
    for (int y = 0; y < decoded.height(); ++y)
        reinterpret_cast<QRgb*>(decoded.scanLine(y))[0] = 0;
    const int result = tjDecompress2(handle, bytes, size, decoded.bits(), decoded.width(),
                                     static_cast<int>(decoded.bytesPerLine()), decoded.height(),
                                     kDecodedPixelFormat, TJFLAG_LIMITSCANS);
    if (result == 0)
        return Outcome::Decoded;
    // A warning (data ending early, a damaged stretch) still leaves the picture as far as it decoded,
    // as Qt's reader shows it: libjpeg completes such a frame, every row. libjpeg-turbo also reports
    // an error that follows a warning as a warning, and a progressive frame writes its rows only after
    // its last scan: a frame whose rows are not all written is no picture, never the reused buffer's
    // old one.
    if (tjGetErrorCode(handle) == TJERR_WARNING && EveryRowWritten(decoded))
        return Outcome::Decoded;
    // Qt's reader is for the colours this decoder does not convert. A frame it gave up on otherwise
    // (at its scan limit among them) is no picture: Qt's reader has no scan limit.
    return colours == TJCS_CMYK || colours == TJCS_YCCK ? Outcome::Unconverted : Outcome::NoPicture;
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
    m_beyondBounds = false;
    if (length <= 0)
        return false;
    // What libjpeg would hold of the frame's coefficients and pass over in its scans, read before
    // either decoder (Qt's reader uses libjpeg too) sees the data.
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    int scans = 0;
    long long blocks = 0;
    const long long held = HeldCoefficientBytes(bytes, static_cast<unsigned long>(length), scans, blocks);
    if (held < 0)
        return false;
    if (held > kMaxHeldCoefficientBytes || scans > kMaxScans || scans * blocks > kMaxScannedBlocks) {
        m_beyondBounds = true;
        return false;
    }
    QImage decoded;
    QSize frame, fitted;
    const Outcome outcome =
        DecodeScaled(bytes, static_cast<unsigned long>(length), area, given, decoded, frame, fitted);
    if (outcome == Outcome::NoPicture || outcome == Outcome::BeyondBounds) {
        m_beyondBounds = outcome == Outcome::BeyondBounds;
        return false;
    }
    if (outcome == Outcome::Unconverted) {
        // What the decoder cannot convert (a CMYK picture) Qt's reader may still show.
        decoded = ReadByQt(data, length, area, frame, fitted);
        if (decoded.isNull()) {
            m_beyondBounds = frame.isValid() && !fitted.isEmpty() && !WithinBounds(frame, fitted, fitted);
            return false;
        }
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
