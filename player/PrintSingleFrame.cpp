/*
 * Implements the print window. CPrintView keeps one frame twice: as bottom-up BGR bytes, and as a
 * copy made by DoubleImage with twice each side. It shows whichever copy is chosen, centred in a
 * scroll area, and prints or saves that copy. CPrintSingleFrame decodes a frame's JPEG bytes into
 * that layout and hands them to the view, together with the state of its "Double Size" box; its
 * two buttons call the view's SaveAs and Print. CFramePrinter creates the window on the first Show
 * and reuses it after that. The view reads the last saved path from the user's registry key when
 * it is built and writes it back when it is destroyed.
 */
#include "player/PrintSingleFrame.h"

#include "common/JpegFile.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "player/DoubleImage.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>

#include <cstring>
#include <filesystem>

namespace {

// One arrow step of either scroll bar moves the picture this many pixels.
constexpr int kLineStep = 5;
// Capacity reserved once, in the window's constructor, for the decoded frame buffer.
constexpr std::size_t kDecodeBytes = 2359296;
// Where the caption and the picture go on the page (printer pixels).
constexpr int kCaptionAt = 100;
// The picture's top-left corner on the page. Print takes the room for the picture as the page size
// minus these offsets, so the caption drawn at kCaptionAt keeps the band above the picture.
constexpr int kPictureLeft = 100;
constexpr int kPictureTop = 200;

// Bottom-up BGR rows to an upright picture.
QImage ToImage(const std::vector<BYTE>& bytes, int width, int height) {
    // Format_RGB888 stores R, G, B for each pixel while the source holds B, G, R, so the loop
    // below swaps the first and third bytes and keeps the middle one.
    QImage image(width, height, QImage::Format_RGB888);
    // Source rows are packed with no padding, so each row is width*3 bytes: 960 for a width of
    // 320.
    const std::size_t row = static_cast<std::size_t>(width) * 3;
    for (int y = 0; y < height; ++y) {
        // Output row y reads source row height-1-y, so the buffer's last row becomes the top of
        // the picture. With a height of 240, y=0 reads row 239.
        const BYTE* from = bytes.data() + static_cast<std::size_t>(height - 1 - y) * row;
        BYTE* to = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            to[x * 3] = from[x * 3 + 2];
            to[x * 3 + 1] = from[x * 3 + 1];
            to[x * 3 + 2] = from[x * 3];
        }
    }
    return image;
}

} // namespace

// Sets up a sunken frame and a grey viewport whose background is filled before painting. The saved
// path starts as the application folder and is replaced by the stored "FrameFileName" only when
// that value reads as a string.
CPrintView::CPrintView(QWidget* parent) : QAbstractScrollArea(parent) {
    setObjectName("preview");
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    horizontalScrollBar()->setSingleStep(kLineStep);
    verticalScrollBar()->setSingleStep(kLineStep);
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Window, QColor(100, 100, 100));
    viewport()->setPalette(palette);
    viewport()->setAutoFillBackground(true);
    m_framePath = QCoreApplication::applicationDirPath().toStdString();
    platform::CRegKey key;
    if (key.Create(HKEY_CURRENT_USER, kKey) == ERROR_SUCCESS) {
        // The size passed is one byte short of the buffer, so its last byte stays zero; strnlen
        // then bounds the length even if the stored text has no terminator.
        char buffer[260] = {};
        DWORD type = 0, size = sizeof buffer - 1;
        if (key.QueryValue("FrameFileName", &type, buffer, &size) == ERROR_SUCCESS && type == REG_SZ)
            m_framePath.assign(buffer, ::strnlen(buffer, sizeof buffer - 1));
    }
    // The default dialogs are installed here; the public members can be replaced once the view
    // exists.
    if (!saveAsk)
        saveAsk = [](QWidget* owner, const std::string& folder) {
            QFileDialog dialog(owner, "Save Image", QString::fromStdString(folder), "Jpeg files (*.jpg)");
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setDefaultSuffix("jpg");
            // Gives an empty string when the dialog is cancelled or no file is selected; the
            // default suffix adds ".jpg" to a name typed without one.
            return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
                       ? dialog.selectedFiles().first().toStdString()
                       : std::string();
        };
    if (!printAsk)
        printAsk = [](QWidget* owner, QPrinter& printer) {
            // Exactly one page is printed, so the dialog's page range is fixed at 1 to 1.
            printer.setFromTo(1, 1);
            QPrintDialog dialog(&printer, owner);
            dialog.setMinMax(1, 1);
            dialog.setPrintRange(QAbstractPrintDialog::PageRange);
            return dialog.exec() == QDialog::Accepted;
        };
}

// Stores the path cut to 259 characters plus its terminator, so at most 260 bytes, which fit the
// constructor's read buffer.
CPrintView::~CPrintView() {
    platform::CRegKey key;
    if (key.Create(HKEY_CURRENT_USER, kKey) == ERROR_SUCCESS) {
        const std::string path = m_framePath.substr(0, 259);
        key.SetValue("FrameFileName", REG_SZ, path.c_str(), path.size() + 1);
    }
}

// Copies width*height*3 bytes, so the caller must supply that many. It also builds the doubled
// copy, four times as large: 320x240 gives 230400 bytes and 921600 doubled. Null or non-positive
// sizes return FALSE and keep the previous picture.
BOOL CPrintView::SetImage(const BYTE* pixels, int width, int height, bool doubled) {
    if (!pixels || width <= 0 || height <= 0)
        return FALSE;
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
    m_image.assign(pixels, pixels + bytes);
    m_doubled.assign(bytes * 4, 0);
    DoubleImage(m_image.data(), width, height, m_doubled.data());
    m_width = width;
    m_height = height;
    viewport()->repaint();
    // Called after the sizes are stored, so SetDouble sees the new picture and recomputes the bars
    // for it.
    SetDouble(doubled);
    return TRUE;
}

// Both sizes double when the doubled copy is shown, so callers always get the dimensions of the
// bytes returned.
const std::vector<BYTE>& CPrintView::ShownBytes(int& width, int& height) const {
    width = m_double ? 2 * m_width : m_width;
    height = m_double ? 2 * m_height : m_height;
    return m_double ? m_doubled : m_image;
}

// Gives an empty QImage until a picture has been set.
QImage CPrintView::Shown() const {
    int width = 0, height = 0;
    const auto& bytes = ShownBytes(width, height);
    return m_width > 0 ? ToImage(bytes, width, height) : QImage();
}

// Each bar runs from minus to plus half the overflow, and value 0 centres the picture. A 640-pixel
// picture in a 500-pixel viewport gives half = 70, so the range is -70..70.
void CPrintView::UpdateBars() {
    int width = 0, height = 0;
    ShownBytes(width, height);
    // Twice: one bar showing changes the room the other has.
    for (int pass = 0; pass < 2; ++pass) {
        const QSize client = viewport()->size();
        const struct {
            QScrollBar* bar;
            int image;
            int room;
        } axes[] = {{horizontalScrollBar(), width, client.width()},
                    {verticalScrollBar(), height, client.height()}};
        for (const auto& a : axes) {
            const int half = a.room < a.image ? (a.image - a.room) / 2 : 0;
            a.bar->setRange(-half, half);
            // The page step is at least 1 even when the viewport has no room.
            a.bar->setPageStep(std::max(1, a.room));
            a.bar->setValue(0);
        }
    }
}

// The flag is kept even without a picture; the bars and the repaint wait until there is one.
void CPrintView::SetDouble(bool doubled) {
    m_double = doubled;
    if (m_width <= 0)
        return;
    UpdateBars();
    viewport()->update();
}

// The offset is the centring offset minus the bar value. With a 500-pixel viewport and a 640-pixel
// picture the offset is -70: a bar value of -70 puts the left edge at x=0, and +70 puts it at
// x=-140, which shows the right edge.
void CPrintView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    if (m_width <= 0)
        return;
    const QImage image = Shown();
    const QSize client = viewport()->size();
    const int x = (client.width() - image.width()) / 2 - horizontalScrollBar()->value();
    const int y = (client.height() - image.height()) / 2 - verticalScrollBar()->value();
    painter.drawImage(x, y, image);
}

// Only the ranges are recomputed here; QScrollBar clamps the current value into the new range.
void CPrintView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    if (m_width > 0) {
        int width = 0, height = 0;
        ShownBytes(width, height);
        const QSize client = viewport()->size();
        const int h = client.width() < width ? (width - client.width()) / 2 : 0;
        const int v = client.height() < height ? (height - client.height()) / 2 : 0;
        horizontalScrollBar()->setRange(-h, h);
        verticalScrollBar()->setRange(-v, v);
    }
}

// The deltas are ignored because paintEvent reads the bar values itself; the viewport is repainted
// instead of being scrolled.
void CPrintView::scrollContentsBy(int, int) {
    viewport()->repaint();
}

// A drag starts only on a left press over a picture; the press point is the reference for the
// first move.
void CPrintView::mousePressEvent(QMouseEvent* event) {
    if (m_width > 0 && event->button() == Qt::LeftButton) {
        m_dragging = true;
        m_down = event->position().toPoint();
    }
}

void CPrintView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
}

void CPrintView::mouseMoveEvent(QMouseEvent* event) {
    // Only the left button, without Shift or Ctrl: half the movement moves the image the other way.
    if (!m_dragging || event->buttons() != Qt::LeftButton ||
        (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)))
        return;
    const QPoint now = event->position().toPoint();
    // A move of 10 pixels changes the bar value by 5, and setValue clamps the result to the bar's
    // range.
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + (now.x() - m_down.x()) / 2);
    verticalScrollBar()->setValue(verticalScrollBar()->value() + (now.y() - m_down.y()) / 2);
    // The reference point moves with each event, so each step counts only the distance since the
    // previous move.
    m_down = now;
    viewport()->repaint();
}

// Does nothing without a picture or when the print dialog is cancelled.
void CPrintView::Print(const std::string& caption) {
    if (m_width <= 0)
        return;
    QPrinter printer(QPrinter::HighResolution);
    if (!printAsk(this, printer))
        return;
    printer.setDocName(QString::fromStdString(caption));
    QPainter painter;
    // A painter that cannot begin on the printer shows a message and prints nothing.
    if (!painter.begin(&printer)) {
        platform::MessageBox(0, "Printing error occured. Unable to find printer.", "", MB_OK);
        return;
    }
    QImage image = Shown();
    // The printer-to-screen DPI ratio, with the divisor at least 1 so it is never zero. At 600 dpi
    // against 96 the ratio is 6.25, so a 640-pixel-wide picture covers 4000 printer pixels.
    const double sx = static_cast<double>(printer.logicalDpiX()) / std::max(1, logicalDpiX());
    const double sy = static_cast<double>(printer.logicalDpiY()) / std::max(1, logicalDpiY());
    // The picture as large as on the screen, but never larger than the page below the caption
    // (scaled down to it, keeping its proportions), and with no more pixels than the page prints there.
    QSizeF size(image.width() * sx, image.height() * sy);
    // The room below and to the right of the picture's corner, at least 1 in each direction.
    const QSizeF room(std::max(1, printer.width() - kPictureLeft),
                      std::max(1, printer.height() - kPictureTop));
    if (size.width() > room.width() || size.height() > room.height())
        size.scale(room, Qt::KeepAspectRatio);
    const QSize target(std::max(1, static_cast<int>(size.width())),
                       std::max(1, static_cast<int>(size.height())));
    // The picture is only ever shrunk to the target; a smaller picture stays as it is and
    // drawImage stretches it into the target rectangle.
    if (image.width() > target.width() || image.height() > target.height())
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The caption's baseline starts at (100, 100), above the picture's top at 200.
    painter.drawText(kCaptionAt, kCaptionAt, QString::fromStdString(caption));
    painter.drawImage(QRect(QPoint(kPictureLeft, kPictureTop), target), image);
    painter.end();
}

// The save dialog opens in the folder of the last saved file. The new path is remembered even if
// writing the file fails.
void CPrintView::SaveAs() {
    if (m_width <= 0)
        return;
    const std::string folder = std::filesystem::path(m_framePath).parent_path().string();
    const std::string path = saveAsk(this, folder);
    if (path.empty())
        return;
    m_framePath = path.substr(0, 259);
    int width = 0, height = 0;
    // Works on a copy, because the flip and swap below change the buffer in place.
    std::vector<BYTE> copy = ShownBytes(width, height);
    // Turns the bottom-up BGR rows into top-down RGB before they are written, with quality 75.
    JpegFile::VertFlipBuf(copy.data(), static_cast<UINT>(width) * 3, static_cast<UINT>(height));
    JpegFile::BGRFromRGB(copy.data(), static_cast<UINT>(width), static_cast<UINT>(height));
    if (!JpegFile::RGBToJpegFile(path, copy.data(), static_cast<UINT>(width), static_cast<UINT>(height), TRUE,
                                 75)) {
        const std::string why = JpegFile::LastError();
        // Errors that begin with "Can't open" get their own title and framing; all others are
        // shown as they are.
        if (why.rfind("Can't open", 0) == 0)
            platform::MessageBox(0, "JpegFile :\n" + why + "\n", "Jpegfile", MB_OK | MB_ICONERROR);
        else
            platform::MessageBox(0, why, "JPEG Fatal Error", MB_OK | MB_ICONERROR);
    }
}

// Builds a fixed 440x440 starting window. The numeric object names identify the controls.
CPrintSingleFrame::CPrintSingleFrame(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Replayo Print...");
    setMinimumSize(440, 440);
    resize(440, 440);
    m_view = new CPrintView(this);
    m_caption = new QLineEdit(this);
    m_caption->setObjectName("1016");
    // The caption is limited to 199 characters, and Print cuts it again with left(199).
    m_caption->setMaxLength(199);
    auto* label = new QLabel("Caption :", this);
    label->setObjectName("1017");
    m_doubleBox = new QCheckBox("Double Size", this);
    m_doubleBox->setObjectName("1013");
    m_save = new QPushButton("Save As", this);
    m_save->setObjectName("1019");
    m_print = new QPushButton("Print", this);
    m_print->setObjectName("1007");
    // Toggling the box switches the view's size at once, without decoding the frame again.
    connect(m_doubleBox, &QCheckBox::toggled, this, [this](bool on) { m_view->SetDouble(on); });
    connect(m_save, &QPushButton::clicked, this, [this] { m_view->SaveAs(); });
    connect(m_print, &QPushButton::clicked, this,
            [this] { m_view->Print(m_caption->text().left(199).toStdString()); });
    m_decoded.reserve(kDecodeBytes);
    LayOut();
}

// Empty or undecodable bytes set FrameWidth and FrameHeight to 0; the view keeps the picture it
// already shows.
void CPrintSingleFrame::SetFrame(std::vector<BYTE> jpeg) {
    m_jpeg = std::move(jpeg);
    UINT width = 0, height = 0;
    // A larger frame is decoded reduced (kMaxSide): its own size would take gigabytes here and give
    // the page no more than it can print.
    if (m_jpeg.empty() ||
        !JpegFile::JpegFileToRGB(nullptr, m_jpeg.data(), m_jpeg.size(), width, height, m_decoded, kMaxSide)) {
        m_width = m_height = 0;
        return;
    }
    // Reverses the rows and swaps red and blue, producing the bottom-up BGR layout that SetImage
    // expects.
    JpegFile::VertFlipBuf(m_decoded.data(), width * 3, height);
    JpegFile::BGRFromRGB(m_decoded.data(), width, height);
    m_width = static_cast<int>(width);
    m_height = static_cast<int>(height);
    m_view->SetImage(m_decoded.data(), m_width, m_height, m_doubleBox->isChecked());
}

// Places the controls relative to the window's size. At 440x440 the view is 420x350 at (10,10),
// Print sits at (355,405), Save As at (270,405), and the caption at (60,370) is 370 wide.
void CPrintSingleFrame::LayOut() {
    const int w = width(), h = height();
    m_doubleBox->setGeometry(10, h - 15 - 20, 100, 20);
    m_print->setGeometry(w - 10 - 75, h - 10 - 25, 75, 25);
    m_save->setGeometry(w - 10 - 75 - 10 - 75, h - 10 - 25, 75, 25);
    findChild<QLabel*>("1017")->setGeometry(10, h - 55 - 20, 50, 20);
    m_caption->setGeometry(60, h - 70, std::max(0, w - 70), 20);
    m_view->setGeometry(10, 10, std::max(0, w - 20), std::max(0, h - 90));
}

void CPrintSingleFrame::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    LayOut();
}

CFramePrinter::~CFramePrinter() = default;

// The window is created once, as a child of the first owner. If the owner deletes it, the QPointer
// becomes null and the next Show creates a new one. raise brings a window that was already open to
// the front.
void CFramePrinter::Show(QWidget* owner, const std::vector<BYTE>& jpeg) {
    if (!m_window)
        m_window = new CPrintSingleFrame(owner);
    m_window->SetFrame(jpeg);
    m_window->show();
    m_window->raise();
}
