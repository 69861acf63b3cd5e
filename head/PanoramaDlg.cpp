/*
 * Shows the builder's mosaic and the picture of a dragged snapshot, and passes the user's input to
 * the builder. Capture, save, sliders, undo and redo come from the panel (CPanoControl), which is
 * made on the first show and records the history. Its keys reach the panel through shortcuts. A
 * mouse press, move and release drive the builder's drag, and each release rebuilds the mosaic.
 * Every picture is drawn from the builder's bottom-up buffers at the place of a hidden child
 * widget. Closing the window is ignored, so only EndPanorama ends the dialog.
 */
#include "head/PanoramaDlg.h"

#include "head/PanoControl.h"
#include "head/PanoramaCamera.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QShortcut>

namespace {

// A bottom-up picture of blue-green-red pixels drawn upright at (x, y), straight from its buffer.
void DrawBottomUp(QPainter& painter, const std::vector<BYTE>& pixels, int row, int height, int x, int y) {
    // An empty buffer or a size of zero or less draws nothing.
    if (pixels.empty() || row <= 0 || height <= 0)
        return;
    // The stride is row * 3 bytes, so rows are read packed, with no padding. The image wraps the
    // buffer without copying it.
    const QImage image(pixels.data(), row, height, row * 3, QImage::Format_BGR888);
    painter.save();
    // Moving to the bottom edge and flipping y puts the first buffer row at the bottom, so the
    // bottom-up picture appears upright in the rectangle from (x, y) to (x + row, y + height).
    painter.translate(x, y + height);
    painter.scale(1.0, -1.0);
    painter.drawImage(0, 0, image);
    painter.restore();
}

} // namespace

// Returns the chosen path, or an empty string when the dialog is cancelled or gives no file. An
// existing file is chosen without a question.
std::string AskPanoramaSaveName(QWidget* owner, const PanoramaSaveQuery& query) {
    QFileDialog dialog(owner, QString(), QString(),
                       QString::fromStdString(query.filterName + " (" + query.pattern + ")"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.selectFile(QString::fromStdString(query.initialName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first().toStdString();
}

CPanoramaDlg::CPanoramaDlg(QWidget* parent, IPanoramaCamera* camera, std::string instanceText)
    : QDialog(parent), m_camera(camera), m_instanceText(std::move(instanceText)) {
    setObjectName(QString::number(kResourceId));
    setWindowTitle(QStringLiteral("Panorama Image"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // The hidden 1 x 1 widget's position is the origin of every picture. At y = kDisplayOffset
    // (-50), the mosaic's top 50 rows lie above the client area.
    m_mosaicControl = new QWidget(this);
    m_mosaicControl->setObjectName(QString::number(kMosaicControlId));
    m_mosaicControl->setGeometry(0, CPanoramaBuilder::kDisplayOffset, 1, 1);
    m_mosaicControl->hide();
    // Boxes get an owner only when the window attaches; otherwise they have none.
    if (m_window.Attach(this, [](UINT, WPARAM, LPARAM) -> LRESULT { return 0; }))
        m_builder.SetBoxOwner(m_window.Id());
    // The panel's keys act here too.
    auto forward = [this](QKeyCombination key, int command) {
        connect(new QShortcut(QKeySequence(key), this), &QShortcut::activated, this, [this, command] {
            // Before the first show there is no panel, so the keys do nothing.
            if (!m_panel)
                return;
            switch (command) {
            case 0:
                m_panel->OnCapture();
                break;
            case 1:
                m_panel->OnSave();
                break;
            case 2:
                m_panel->OnDone();
                break;
            case 3:
                m_panel->OnUndo();
                break;
            // Command 4, Redo, is the only value that reaches the default.
            default:
                m_panel->OnRedo();
                break;
            }
        });
    };
    forward(Qt::CTRL | Qt::Key_C, 0);
    forward(Qt::CTRL | Qt::Key_S, 1);
    forward(Qt::CTRL | Qt::Key_Q, 2);
    forward(Qt::CTRL | Qt::Key_Z, 3);
    forward(Qt::CTRL | Qt::Key_Y, 4);
    setMouseTracking(false);
}

CPanoramaDlg::~CPanoramaDlg() {
    delete m_panel;
    m_panel = nullptr;
}

int CPanoramaDlg::DoModal() {
    return exec();
}

void CPanoramaDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // OnInitDialog runs only once, on the first show.
    if (!m_initialised)
        OnInitDialog();
}

void CPanoramaDlg::OnInitDialog() {
    if (m_initialised)
        return;
    m_initialised = true;
    setToolTip(QStringLiteral("drag snapshots"));
    m_panel = new CPanoControl(this);
    m_panel->SetPanoramaDlg(this);
    m_panel->OnInitDialog(m_instanceText);
    m_panel->show();
    std::string name = m_instanceText;
    // The first character becomes a space, so the instance text "#2" gives the title "Lumivue - 2
    // - Panorama".
    if (!name.empty())
        name[0] = ' ';
    setWindowTitle(QString::fromStdString("Lumivue -" + name + " - Panorama"));
}

void CPanoramaDlg::OnCapture() {
    if (!m_panel || !m_camera)
        return;
    // An old drag picture must not be drawn over the mosaic made after the capture.
    m_showDrag = false;
    m_panel->BeginCapture(m_builder.Count());
    m_builder.Capture(*m_camera, [this](int done) { m_panel->SetProgress(done); });
    m_panel->EndCapture();
    BuildMosaic();
}

void CPanoramaDlg::OnSave() {
    // Without a save-name function the path is empty and nothing is saved.
    const std::string path = m_saveDialog ? m_saveDialog(this, PanoramaSaveQuery{}) : std::string();
    if (path.empty())
        return;
    m_builder.Save(path);
}

void CPanoramaDlg::EndPanorama() {
    // This is the only way out, because closeEvent ignores closing; exec returns 0.
    done(0);
}

bool CPanoramaDlg::BuildMosaic() {
    const bool made = m_builder.BuildMosaic();
    // A failed build keeps the previous mosaic, so the window is not moved or resized.
    if (made)
        ShowPicture();
    return made;
}

void CPanoramaDlg::ShowPicture() {
    const CPanoramaMosaic& mosaic = m_builder.Mosaic();
    if (QScreen* s = screen())
        move(s->geometry().topLeft());
    resize(mosaic.Row() + 8, mosaic.Height() + 8);
    show();
    update();
}

void CPanoramaDlg::OnSlider(int slider, int position, bool endScroll) {
    m_showDrag = false;
    if (endScroll) {
        if (m_builder.OnSliderEnd())
            ShowPicture();
        // The repaint happens even when no mosaic was made.
        update();
    } else if (m_builder.OnSliderMove(slider, position)) {
        ShowPicture();
    }
}

void CPanoramaDlg::ApplyEntry(const PanoramaHistoryEntry& entry) {
    m_showDrag = false;
    if (m_builder.ApplyEntry(entry))
        ShowPicture();
    update();
}

QRect CPanoramaDlg::PictureRect(int left, int top, int width, int height) const {
    // Rectangles in mosaic coordinates are moved by the hidden widget's position.
    return QRect(m_mosaicControl->pos() + QPoint(left, top), QSize(width, height));
}

QRect CPanoramaDlg::DragRect() const {
    const CPanoramaDragPicture& drag = m_builder.DragPicture();
    return PictureRect(drag.Left(), drag.Top(), drag.Width(), drag.Height());
}

void CPanoramaDlg::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    if (isMinimized())
        return;
    const CPanoramaMosaic& mosaic = m_builder.Mosaic();
    if (!mosaic.Exists())
        return;
    QPainter painter(this);
    const QPoint origin = m_mosaicControl->pos();
    DrawBottomUp(painter, mosaic.Pixels(), mosaic.Row(), mosaic.Height(), origin.x(), origin.y());
    const CPanoramaDragPicture& drag = m_builder.DragPicture();
    // The drag picture is drawn over the mosaic only after a move has redrawn it.
    if (m_showDrag && drag.Drawn()) {
        const QRect r = DragRect();
        DrawBottomUp(painter, drag.Pixels(), drag.Width(), drag.Height(), r.x(), r.y());
    }
}

void CPanoramaDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QDialog::mousePressEvent(event);
        return;
    }
    const QPoint p = event->position().toPoint();
    m_showDrag = false;
    // ButtonDown gives the snapshot's place before the drag, and the panel records it.
    if (auto step = m_builder.ButtonDown(p.x(), p.y())) {
        if (m_panel)
            m_panel->RecordSnapshotEntry(step->snapshot, step->x, step->y);
        update();
    }
}

void CPanoramaDlg::mouseMoveEvent(QMouseEvent* event) {
    // Other buttons held together with the left one also stop the move.
    if (event->buttons() != Qt::LeftButton || !m_builder.Dragging())
        return;
    // The old rectangle is taken before MouseMove changes the drag picture's place.
    const QRect old = m_showDrag ? DragRect() : QRect();
    const QPoint p = event->position().toPoint();
    if (!m_builder.MouseMove(p.x(), p.y()))
        return;
    m_showDrag = true;
    // Only the part of the old rectangle that the new one does not cover shows the mosaic again.
    const QRect now = DragRect();
    update(QRegion(old).subtracted(QRegion(now)));
    update(now);
}

void CPanoramaDlg::mouseReleaseEvent(QMouseEvent* event) {
    // A release counts only while the mouse acts on the mosaic. The mosaic is then rebuilt even
    // without a drag.
    if (event->button() != Qt::LeftButton || !m_builder.MouseActive())
        return;
    m_showDrag = false;
    if (auto step = m_builder.ButtonUp()) {
        if (m_panel)
            m_panel->RecordSnapshotEntry(step->snapshot, step->x, step->y);
    }
    BuildMosaic();
    update();
}

void CPanoramaDlg::closeEvent(QCloseEvent* event) {
    event->ignore();
}
