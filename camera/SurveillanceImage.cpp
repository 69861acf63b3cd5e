#include "camera/SurveillanceImage.h"

#include "common/JpegFile.h"

#include <QFont>
#include <QImage>
#include <QPainter>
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

std::vector<BYTE> StampAndEncodeFrame(const BITMAPINFOHEADER& header, const BYTE* pixels, std::size_t bytes,
                                      const std::string& stamp, int points) {
    const int width = header.biWidth;
    const int height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t(3);
    if (!pixels || header.biBitCount != 24 || width <= 0 || height <= 0 || bytes < stride * height)
        return {};
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        const BYTE* row =
            pixels + stride * static_cast<std::size_t>(header.biHeight > 0 ? height - 1 - y : y);
        uchar* out = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            out[3 * x] = row[3 * x + 2];
            out[3 * x + 1] = row[3 * x + 1];
            out[3 * x + 2] = row[3 * x];
        }
    }
    {
        QPainter painter(&image);
        QFont font("Verdana");
        font.setPointSize(points);
        painter.setFont(font);
        const QString text = QString::fromStdString(stamp);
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
    std::vector<BYTE> rgb(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        std::copy_n(image.constScanLine(y), static_cast<std::size_t>(width) * 3,
                    &rgb[static_cast<std::size_t>(y) * width * 3]);
    std::vector<BYTE> jpeg(rgb.size() + 65536);
    jpeg.resize(JpegFile::RGBToJpegMemory(jpeg.data(), jpeg.size(), rgb.data(), static_cast<UINT>(width),
                                          static_cast<UINT>(height), TRUE, 75));
    return jpeg;
}
