#include "camera/SurveillanceImage.h"

#include "common/JpegFile.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdio>

std::string SurveillanceStampText(const LocalTime& t, const std::string& suffix) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second, t.millisecond);
    std::string stamp = text;
    if (!suffix.empty())
        stamp += "  -  " + suffix;
    return stamp;
}

std::string ArchiveFolderName(const LocalTime& t) {
    char name[32];
    std::snprintf(name, sizeof name, "%04d%02d%02d_%02d", t.year, t.month, t.day, t.hour);
    return name;
}

namespace {

// What a thread keeps from one picture to the next: the stamp's strip, the row table and the
// encoder's area. A picture then costs no fresh, zeroed megabytes, only the encode itself.
struct StampScratch {
    QImage strip;
    std::vector<const BYTE*> rows;
    std::vector<BYTE> area;
};

StampScratch& Scratch() {
    thread_local StampScratch scratch;
    return scratch;
}

// The rows from the top that the stamp can touch: its laid-out text, the outline's pixel below it and
// a line more for ink past the line box; at most the picture.
int StampRows(const QFont& font, const QString& text, int width, int height) {
    thread_local const QImage probe(1, 1, QImage::Format_RGB888); // the resolution pictures are drawn at
    const QFontMetrics metrics(font, &probe);
    const QRect laid = metrics.boundingRect(QRect(1, 1, width, height), Qt::AlignLeft | Qt::AlignTop, text);
    return std::clamp(laid.bottom() + 2 + metrics.height(), 1, height);
}

} // namespace

std::vector<BYTE> StampAndEncodeFrame(const BITMAPINFOHEADER& header, const BYTE* pixels, std::size_t bytes,
                                      const std::string& stamp, int points) {
    const int width = header.biWidth;
    const int height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t(3);
    if (!pixels || header.biBitCount != 24 || width <= 0 || height <= 0 || bytes < stride * height)
        return {};
    auto frameRow = [&](int y) {
        return pixels + stride * static_cast<std::size_t>(header.biHeight > 0 ? height - 1 - y : y);
    };
    QFont font("Verdana");
    font.setPointSize(points);
    const QString text = QString::fromStdString(stamp);
    // Only the top rows carry the stamp: they are drawn in a strip of the picture's width, and the
    // encoder reads every other row from the frame where it lies.
    StampScratch& scratch = Scratch();
    const int stripRows = StampRows(font, text, width, height);
    if (scratch.strip.width() != width || scratch.strip.height() != stripRows)
        scratch.strip = QImage(width, stripRows, QImage::Format_RGB888);
    if (scratch.strip.isNull())
        return {};
    for (int y = 0; y < stripRows; ++y) {
        const BYTE* row = frameRow(y);
        uchar* out = scratch.strip.scanLine(y);
        for (int x = 0; x < width; ++x) {
            out[3 * x] = row[3 * x + 2];
            out[3 * x + 1] = row[3 * x + 1];
            out[3 * x + 2] = row[3 * x];
        }
    }
    {
        QPainter painter(&scratch.strip);
        painter.setFont(font);
        painter.setPen(Qt::black);
        for (int dx = -1; dx <= 1; ++dx) {
            for (int dy = -1; dy <= 1; ++dy) {
                if (dx != 0 || dy != 0)
                    painter.drawText(QRect(1 + dx, 1 + dy, width, height), Qt::AlignLeft | Qt::AlignTop,
                                     text);
            }
        }
        painter.setPen(Qt::white);
        painter.drawText(QRect(1, 1, width - 1, height - 1), Qt::AlignLeft | Qt::AlignTop, text);
    }
    // Back to the frame's byte order, so one encoder pass reads strip and frame alike.
    for (int y = 0; y < stripRows; ++y) {
        uchar* row = scratch.strip.scanLine(y);
        for (int x = 0; x < width; ++x)
            std::swap(row[3 * x], row[3 * x + 2]);
    }
    scratch.rows.resize(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        scratch.rows[static_cast<std::size_t>(y)] =
            y < stripRows ? scratch.strip.constScanLine(y) : frameRow(y);
    const std::size_t capacity = static_cast<std::size_t>(width) * height * 3 + 65536;
    if (scratch.area.size() < capacity)
        scratch.area.resize(capacity);
    const std::size_t size =
        JpegFile::RowsToJpegMemory(scratch.area.data(), capacity, scratch.rows.data(),
                                   static_cast<UINT>(width), static_cast<UINT>(height), TRUE, 75);
    return std::vector<BYTE>(scratch.area.begin(), scratch.area.begin() + static_cast<std::ptrdiff_t>(size));
}
