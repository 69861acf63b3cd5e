#include "camera/SurveillanceImage.h"

#include "common/JpegFile.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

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

// The stamp's text as the painter lays it out for drawText(rect, AlignLeft | AlignTop, text), laid
// out once for its nine draws (and for the pictures that share it) instead of once a draw: one line
// at the rectangle's top left, never wrapped. Made only for a text that is one line and fits the
// smallest of the nine rectangles (so no draw is clipped); any other stamp is drawn by drawText
// itself.
struct StampText {
    QString text;
    int points = 0;
    int width = 0;
    int height = 0;
    QFont font;
    int rows = 0;                        // the rows of the picture the stamp can touch
    std::unique_ptr<QTextLayout> layout; // null: drawn by drawText
};

// What a thread keeps from one picture to the next: the stamp's strip, the row table, the
// encoder's area and the last stamp's text. A picture then costs no fresh, zeroed megabytes, only
// the encode itself.
struct StampScratch {
    QImage strip;
    std::vector<const BYTE*> rows;
    std::vector<BYTE> area;
    StampText text;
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

QFont StampFont(int points) {
    QFont font("Verdana");
    font.setPointSize(points);
    return font;
}

// Whether drawText lays the text out as one line that no draw clips (see StampText).
bool IsOneLine(const QString& text) {
    for (const QChar c : text)
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar(0x9c) || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            return false;
    return !text.isEmpty();
}

// The stamp's text for a picture of width x height, kept while it does not change.
const StampText& LaidOutStamp(StampText& kept, const QString& text, int points, int width, int height) {
    if (kept.text == text && kept.points == points && kept.width == width && kept.height == height)
        return kept;
    kept.text = text;
    kept.points = points;
    kept.width = width;
    kept.height = height;
    kept.font = StampFont(points);
    const QFont& font = kept.font;
    kept.rows = StampRows(font, text, width, height);
    kept.layout.reset();
    // The font as a painter on a picture resolves it, as drawText uses it.
    thread_local QImage probe(1, 1, QImage::Format_RGB888);
    QPainter painter(&probe);
    painter.setFont(font);
    if (!IsOneLine(text))
        return kept;
    auto layout = std::make_unique<QTextLayout>(text, painter.font());
    layout->setCacheEnabled(true);
    QTextOption option = layout->textOption();
    option.setTextDirection(painter.layoutDirection()); // as drawText takes it
    option.setAlignment(Qt::AlignLeft);
    layout->setTextOption(option);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    if (!line.isValid()) {
        layout->endLayout();
        return kept;
    }
    line.setLineWidth(0x01000000);
    line.setPosition(QPointF(0, 0));
    const bool single = !layout->createLine().isValid();
    layout->endLayout();
    if (single && line.naturalTextWidth() <= width - 1 && line.height() <= height - 1)
        kept.layout = std::move(layout);
    return kept;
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
    const QString text = QString::fromStdString(stamp);
    // Only the top rows carry the stamp: they are drawn in a strip of the picture's width, and the
    // encoder reads every other row from the frame where it lies.
    StampScratch& scratch = Scratch();
    const StampText& laid = LaidOutStamp(scratch.text, text, points, width, height);
    const int stripRows = laid.rows;
    // The strip holds the frame's bytes as they are (blue first): the painter draws on them in that
    // order, so neither the copy nor the encoder converts a pixel.
    if (scratch.strip.width() != width || scratch.strip.height() != stripRows)
        scratch.strip = QImage(width, stripRows, QImage::Format_BGR888);
    if (scratch.strip.isNull())
        return {};
    for (int y = 0; y < stripRows; ++y)
        std::memcpy(scratch.strip.scanLine(y), frameRow(y), static_cast<std::size_t>(width) * 3);
    {
        // Black at the eight places around, then white: a white text with a black outline. The laid
        // out line is drawn where drawText would draw it, at each rectangle's top left.
        QPainter painter(&scratch.strip);
        painter.setFont(laid.font);
        painter.setPen(Qt::black);
        for (int dx = -1; dx <= 1; ++dx) {
            for (int dy = -1; dy <= 1; ++dy) {
                if (dx == 0 && dy == 0)
                    continue;
                if (laid.layout)
                    laid.layout->lineAt(0).draw(&painter, QPointF(1 + dx, 1 + dy));
                else
                    painter.drawText(QRect(1 + dx, 1 + dy, width, height), Qt::AlignLeft | Qt::AlignTop,
                                     text);
            }
        }
        painter.setPen(Qt::white);
        if (laid.layout)
            laid.layout->lineAt(0).draw(&painter, QPointF(1, 1));
        else
            painter.drawText(QRect(1, 1, width - 1, height - 1), Qt::AlignLeft | Qt::AlignTop, text);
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
