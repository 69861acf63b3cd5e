/*
 * Draws the panel's bitmaps in code instead of loading them. A table maps each resource number to
 * a size, a face and a label, and Draw paints an entry as a grey ground with a black rounded body
 * and, except for masks, a coloured label. LoadBitmapResource looks the number up in the table,
 * then paints the two pictures 230 and 281 by hand, and returns a null pixmap for any other
 * number. Each call paints anew; nothing is cached.
 */
#include "panel/PanelResources.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPolygon>

#include <array>

namespace {

// The face picks the label's colour and offset; Mask paints the body alone.
enum class Face { Normal, Pressed, Hover, Mask, Disabled };

// One table row: the resource number it answers, the pixel size, the face and the Latin-1 label
// drawn on it.
struct Artwork {
    UINT id;
    int width;
    int height;
    Face face;
    const char* label;
};

// Right-hand buttons 35 x 18, the System button 90 x 80, layout buttons 40 x 34, "Add Camera" and
// "Resume Password" 64 x 26.
// Camera cell captions: 14 pixels high.
constexpr std::array<Artwork, 48 + 16> kArtwork{{
    {207, 14, 14, Face::Normal, "="},       {208, 14, 14, Face::Pressed, "="},
    {195, 20, 14, Face::Normal, "1:1"},     {196, 20, 14, Face::Pressed, "1:1"},
    {197, 14, 14, Face::Normal, "+"},       {198, 14, 14, Face::Pressed, "+"},
    {199, 14, 14, Face::Normal, "-"},       {200, 14, 14, Face::Pressed, "-"},
    {205, 14, 14, Face::Normal, "H"},       {206, 14, 14, Face::Pressed, "H"},
    {287, 14, 14, Face::Normal, "T"},       {289, 14, 14, Face::Pressed, "T"},
    {313, 14, 14, Face::Disabled, "T"},     {227, 14, 14, Face::Normal, ""},
    {157, 35, 18, Face::Normal, "v"},       {155, 35, 18, Face::Pressed, "v"},
    {158, 35, 18, Face::Hover, "v"},        {156, 35, 18, Face::Mask, ""},
    {161, 35, 18, Face::Normal, "^"},       {159, 35, 18, Face::Pressed, "^"},
    {162, 35, 18, Face::Hover, "^"},        {160, 35, 18, Face::Mask, ""},
    {247, 35, 18, Face::Normal, "_"},       {246, 35, 18, Face::Pressed, "_"},
    {248, 35, 18, Face::Hover, "_"},        {249, 35, 18, Face::Mask, ""},
    {312, 35, 18, Face::Normal, "[]"},      {311, 35, 18, Face::Pressed, "[]"},
    {310, 35, 18, Face::Hover, "[]"},       {182, 90, 80, Face::Normal, "System"},
    {181, 90, 80, Face::Pressed, "System"}, {183, 90, 80, Face::Hover, "System"},
    {184, 90, 80, Face::Mask, ""},          {164, 40, 34, Face::Normal, "1"},
    {163, 40, 34, Face::Pressed, "1"},      {165, 40, 34, Face::Hover, "1"},
    {167, 40, 34, Face::Normal, "4"},       {166, 40, 34, Face::Pressed, "4"},
    {168, 40, 34, Face::Hover, "4"},        {170, 40, 34, Face::Normal, "9"},
    {169, 40, 34, Face::Pressed, "9"},      {171, 40, 34, Face::Hover, "9"},
    {188, 40, 34, Face::Normal, "NxN"},     {187, 40, 34, Face::Pressed, "NxN"},
    {189, 40, 34, Face::Hover, "NxN"},      {173, 40, 34, Face::Normal, "1+3"},
    {172, 40, 34, Face::Pressed, "1+3"},    {174, 40, 34, Face::Hover, "1+3"},
    {176, 40, 34, Face::Normal, "6"},       {175, 40, 34, Face::Pressed, "6"},
    {177, 40, 34, Face::Hover, "6"},        {179, 40, 34, Face::Normal, "8"},
    {178, 40, 34, Face::Pressed, "8"},      {180, 40, 34, Face::Hover, "8"},
    {191, 40, 34, Face::Normal, "1+N"},     {190, 40, 34, Face::Pressed, "1+N"},
    {192, 40, 34, Face::Hover, "1+N"},      {243, 64, 26, Face::Normal, "Add"},
    {242, 64, 26, Face::Pressed, "Add"},    {244, 64, 26, Face::Hover, "Add"},
    {272, 64, 26, Face::Normal, "Resume"},  {273, 64, 26, Face::Pressed, "Resume"},
    {318, 14, 14, Face::Normal, "F"},       {320, 14, 14, Face::Pressed, "F"},
}};

// For a 40 x 34 layout button the corner radius is min(40, 34) / 4 = 8 and the font starts at
// max(11, 34 / 3) = 11 pixels. For a 90 x 80 System face it starts at max(11, 26) = 26 pixels and
// shrinks while the label is wider than 82.
QImage Draw(const Artwork& art) {
    QImage image(art.width, art.height, QImage::Format_RGB32);
    // The strip's grey around a rounded black body.
    image.fill(QColor(68, 68, 68));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0));
    const int radius = std::min(art.width, art.height) / 4;
    painter.drawRoundedRect(QRect(0, 0, art.width, art.height), radius, radius);
    // A mask returns here, before any label, so it is exactly the body shape the other faces
    // share.
    if (art.face == Face::Mask)
        return image;
    // Disabled faces get the same light grey as Normal ones.
    QColor ink = art.face == Face::Pressed ? QColor(255, 200, 0)
                 : art.face == Face::Hover ? QColor(120, 200, 255)
                                           : QColor(220, 220, 220);
    QFont font("Arial");
    // The strip's buttons (18 pixels high and more) are read from a distance: at least 11 pixels.
    int size = art.height >= 18 ? std::max(11, art.height / 3) : 8;
    font.setBold(true);
    font.setPixelSize(size);
    // Within the body, so that the label is all inside the button's shape.
    while (size > 8 && QFontMetrics(font).horizontalAdvance(QString::fromLatin1(art.label)) > art.width - 8)
        font.setPixelSize(--size);
    painter.setFont(font);
    painter.setPen(ink);
    // A pressed face draws its label one pixel right and down of where the other faces draw it.
    const QRect box =
        art.face == Face::Pressed ? QRect(1, 1, art.width, art.height) : QRect(0, 0, art.width, art.height);
    painter.drawText(box, Qt::AlignCenter, QString::fromLatin1(art.label));
    return image;
}

} // namespace

// The first table row with the number wins, so each number needs only one row.
QPixmap panel::LoadBitmapResource(UINT id) {
    for (const auto& art : kArtwork)
        if (art.id == id)
            return QPixmap::fromImage(Draw(art));
    if (id == 230) {
        // The remote camera: a camera on a black ground with the waves of its link.
        QImage image(14, 14, QImage::Format_RGB32);
        image.fill(QColor(0, 0, 0));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(120, 200, 255));
        painter.drawRect(1, 6, 8, 6);
        painter.drawPolygon(QPolygon({QPoint(9, 8), QPoint(12, 6), QPoint(12, 12), QPoint(9, 10)}));
        painter.setPen(QColor(220, 220, 220));
        painter.setBrush(Qt::NoBrush);
        // Qt measures arc angles in sixteenths of a degree: 90 * 16 is a quarter arc running from
        // three o'clock to twelve.
        painter.drawArc(QRect(6, 0, 8, 8), 0, 90 * 16);
        painter.drawArc(QRect(9, 2, 4, 4), 0, 90 * 16);
        return QPixmap::fromImage(image);
    }
    if (id == 281) {
        // The start-up guide's picture of the layout buttons: four small cells.
        QImage image(40, 34, QImage::Format_RGB32);
        image.fill(QColor(0, 0, 0));
        QPainter painter(&image);
        painter.setPen(QColor(220, 220, 220));
        painter.drawRect(4, 4, 14, 11);
        painter.drawRect(21, 4, 14, 11);
        painter.drawRect(4, 18, 14, 11);
        painter.drawRect(21, 18, 14, 11);
        return QPixmap::fromImage(image);
    }
    // An unknown number gives a null pixmap; DrawDecorations in RLBaseWnd.cpp checks isNull before
    // drawing one.
    return {};
}
