/*
 * Builds the panorama control panel in code and forwards its buttons, shortcuts and slider moves
 * to the panorama dialog. It also keeps the undo history of slider positions and snapshot places.
 * Each widget carries its numeric id as object name, which the Button, Slider and ValueLabel
 * lookups compare against. Slider moves reach OnHScroll, which updates the label, records an entry
 * when a move ends and passes the slider's index on. Undo and redo set the sliders under the
 * m_applying guard, so no new entry is recorded. BeginCapture and EndCapture bracket a capture,
 * saving and restoring Undo and Redo.
 */
#include "head/PanoControl.h"

#include "head/PanoramaBuilder.h"
#include "head/PanoramaDlg.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QTimer>

namespace {

const char* const kSliderNames[4] = {"Width", "Height", "XCurve", "YCurve"};
const char* const kSliderTips[4] = {
    "Adjusts the horizontal spacing of all snapshots", "Adjusts the vertical spacing of all snapshots",
    "Adjusts the horizontal curvature of all snapshots", "Adjusts the vertical curvature of all snapshots"};

QString ValueText(int position) {
    // Positions are hundredths: -250 shows as -2.50, and the range -500..500 spans -5.00 to 5.00.
    return QString::asprintf("%3.2f", position / 100.0);
}

QPushButton* MakeButton(QWidget* parent, int id, const char* text) {
    auto* button = new QPushButton(QString::fromLatin1(text), parent);
    button->setObjectName(QString::number(id));
    // Focus alone makes no button the default; only Capture is made default.
    button->setAutoDefault(false);
    return button;
}

} // namespace

CPanoControl::CPanoControl(QWidget* parent) : QDialog(parent) {
    setObjectName(QString::number(kResourceId));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    auto* layout = new QGridLayout(this);
    for (std::size_t i = 0; i < 4; ++i) {
        m_names[i] = new QLabel(QString::fromLatin1(kSliderNames[i]), this);
        m_sliders[i] = new QSlider(Qt::Horizontal, this);
        m_sliders[i]->setObjectName(QString::number(kSliderIds[i]));
        m_values[i] = new QLabel(ValueText(0), this);
        m_values[i]->setObjectName(QString::number(kValueIds[i]));
        m_values[i]->setMinimumWidth(40);
        const int row = static_cast<int>(i);
        layout->addWidget(m_names[i], row, 0);
        // Each row holds the name, the slider across three columns and the value. The buttons fill
        // row 4 and the progress bar spans row 5.
        layout->addWidget(m_sliders[i], row, 1, 1, 3);
        layout->addWidget(m_values[i], row, 4);
        const int id = kSliderIds[i];
        QSlider* slider = m_sliders[i];
        // Moving the thumb reports positions until it is let go; a key or a click on the groove is a
        // move that ends at once.
        connect(slider, &QSlider::valueChanged, this, [this, id, slider](int value) {
            // Positions set from code during init, undo or redo must not count as user moves.
            if (m_applying)
                return;
            OnHScroll(id, value, false);
            // While the thumb is held, only an unfinished move is reported. Otherwise the same
            // position is reported again as finished, which adds one history entry.
            if (!slider->isSliderDown())
                OnHScroll(id, value, true);
        });
        connect(slider, &QSlider::sliderReleased, this,
                [this, id, slider] { OnHScroll(id, slider->value(), true); });
    }
    m_capture = MakeButton(this, kCaptureId, "Capture");
    m_capture->setDefault(true);
    m_undo = MakeButton(this, kUndoId, "Undo");
    m_redo = MakeButton(this, kRedoId, "Redo");
    m_save = MakeButton(this, kSaveId, "Save");
    m_done = MakeButton(this, kDoneId, "Done");
    layout->addWidget(m_capture, 4, 0);
    layout->addWidget(m_undo, 4, 1);
    layout->addWidget(m_redo, 4, 2);
    layout->addWidget(m_save, 4, 3);
    layout->addWidget(m_done, 4, 4);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QString::number(kProgressId));
    m_progress->setTextVisible(false);
    m_progress->hide();
    layout->addWidget(m_progress, 5, 0, 1, 5);
    connect(m_capture, &QPushButton::clicked, this, &CPanoControl::OnCapture);
    connect(m_undo, &QPushButton::clicked, this, &CPanoControl::OnUndo);
    connect(m_redo, &QPushButton::clicked, this, &CPanoControl::OnRedo);
    connect(m_save, &QPushButton::clicked, this, &CPanoControl::OnSave);
    connect(m_done, &QPushButton::clicked, this, &CPanoControl::OnDone);
    // The keys act whatever is enabled.
    const std::pair<QKeyCombination, void (CPanoControl::*)()> keys[] = {
        {Qt::CTRL | Qt::Key_C, &CPanoControl::OnCapture},
        {Qt::CTRL | Qt::Key_S, &CPanoControl::OnSave},
        {Qt::CTRL | Qt::Key_Q, &CPanoControl::OnDone},
        {Qt::CTRL | Qt::Key_Z, &CPanoControl::OnUndo},
        {Qt::CTRL | Qt::Key_Y, &CPanoControl::OnRedo}};
    for (const auto& [key, handler] : keys)
        connect(new QShortcut(QKeySequence(key), this), &QShortcut::activated, this, handler);
}

void CPanoControl::OnInitDialog(const std::string& instanceText) {
    // The guard keeps the reset to 0 from reaching OnHScroll and adding an entry.
    m_applying = true;
    for (std::size_t i = 0; i < 4; ++i) {
        m_sliders[i]->setRange(-500, 500);
        m_sliders[i]->setValue(0);
        m_sliders[i]->setToolTip(QString::fromLatin1(kSliderTips[i]));
    }
    m_applying = false;
    // Save and the sliders stay off until a capture has finished.
    SetControlsEnabled(false);
    m_undo->setEnabled(false);
    m_redo->setEnabled(false);
    m_capture->setEnabled(true);
    m_done->setEnabled(true);
    m_capture->setToolTip(QStringLiteral("Capture snapshots to create panorama image (CTRL+C)"));
    m_undo->setToolTip(QStringLiteral("Undo what you have done (CTRL+Z)"));
    m_redo->setToolTip(QStringLiteral("Redo what you have undone (CTRL+Y)"));
    m_save->setToolTip(QStringLiteral("Save the panorama image to disk (CTRL+S)"));
    m_done->setToolTip(QStringLiteral("Exit (CTRL+Q)"));
    // The first character is dropped, so \cam1 becomes cam1; an empty text gives an empty name.
    const std::string name = instanceText.empty() ? "" : instanceText.substr(1);
    setWindowTitle(QString::fromStdString("Lumivue: " + name + " - Panorama"));
    // Placed once the events that come with showing have run: only then does the dialog's frame
    // hold what the window system made of it.
    QTimer::singleShot(0, this, [this] {
        if (QWidget* owner = parentWidget()) {
            const QRect frame = owner->frameGeometry();
            move(frame.left() - 90, frame.top() + frame.height() + 40);
        }
    });
}

void CPanoControl::SetControlsEnabled(bool enabled) {
    m_save->setEnabled(enabled);
    for (std::size_t i = 0; i < 4; ++i) {
        m_sliders[i]->setEnabled(enabled);
        m_values[i]->setEnabled(enabled);
        m_names[i]->setEnabled(enabled);
    }
}

std::array<int, 4> CPanoControl::SliderPositions() const {
    return {m_sliders[0]->value(), m_sliders[1]->value(), m_sliders[2]->value(), m_sliders[3]->value()};
}

QPushButton* CPanoControl::Button(int id) const {
    // Ids are compared as decimal text; an unknown id gives null.
    for (QPushButton* b : {m_done, m_undo, m_redo, m_save, m_capture})
        if (b->objectName() == QString::number(id))
            return b;
    return nullptr;
}

QSlider* CPanoControl::Slider(int id) const {
    for (std::size_t i = 0; i < 4; ++i)
        if (kSliderIds[i] == id)
            return m_sliders[i];
    return nullptr;
}

QLabel* CPanoControl::ValueLabel(int id) const {
    for (std::size_t i = 0; i < 4; ++i)
        if (kValueIds[i] == id)
            return m_values[i];
    return nullptr;
}

void CPanoControl::OnDone() {
    if (m_dialog)
        m_dialog->EndPanorama();
}

void CPanoControl::OnSave() {
    if (m_dialog)
        m_dialog->OnSave();
}

void CPanoControl::OnCapture() {
    if (m_dialog)
        m_dialog->OnCapture();
}

void CPanoControl::OnUndo() {
    m_redo->setEnabled(true);
    // Any undo makes Redo possible. Undo is switched off when the history returns true, and the
    // current entry is applied either way.
    if (m_history.Undo())
        m_undo->setEnabled(false);
    ApplyEntry(m_history.CurrentEntry());
}

void CPanoControl::OnRedo() {
    m_undo->setEnabled(true);
    if (m_history.Redo())
        m_redo->setEnabled(false);
    ApplyEntry(m_history.CurrentEntry());
}

void CPanoControl::ShowValue(std::size_t slider, int position) {
    m_values[slider]->setText(ValueText(position));
}

void CPanoControl::ApplyEntry(const PanoramaHistoryEntry& entry) {
    m_applying = true;
    for (std::size_t i = 0; i < 4; ++i) {
        // The label is set here because valueChanged is ignored while m_applying is set, so
        // OnHScroll would not update it.
        ShowValue(i, entry.positions[i]);
        m_sliders[i]->setValue(entry.positions[i]);
    }
    m_applying = false;
    if (m_dialog)
        m_dialog->ApplyEntry(entry);
}

void CPanoControl::OnHScroll(int sliderId, int position, bool endScroll) {
    std::size_t slider = 0;
    // The index is the slider's place in kSliderIds, which is also its place in the history's
    // positions; unknown ids are ignored.
    while (slider < 4 && kSliderIds[slider] != sliderId)
        ++slider;
    if (slider == 4)
        return;
    ShowValue(slider, position);
    if (endScroll) {
        // Only a finished move is recorded, with all four positions, so a drag makes one undo
        // step.
        m_history.AddSliderEntry(SliderPositions());
        m_undo->setEnabled(true);
    }
    if (m_dialog)
        m_dialog->OnSlider(static_cast<int>(slider), position, endScroll);
}

void CPanoControl::RecordSnapshotEntry(int snapshot, float x, float y) {
    // The entry holds the slider positions along with the snapshot's new place, so undo restores
    // both.
    m_history.AddSnapshotEntry(SliderPositions(), snapshot, x, y);
    m_undo->setEnabled(true);
}

void CPanoControl::BeginCapture(int count) {
    SetControlsEnabled(false);
    m_capture->setEnabled(false);
    m_done->setEnabled(false);
    // Undo and Redo are saved because they are forced off during the capture.
    m_undoWasEnabled = m_undo->isEnabled();
    m_redoWasEnabled = m_redo->isEnabled();
    m_undo->setEnabled(false);
    m_redo->setEnabled(false);
    m_progress->setRange(0, count);
    m_progress->setValue(0);
    m_progress->show();
    // Painting at once shows the bar before the capture blocks the thread.
    m_progress->repaint();
}

void CPanoControl::SetProgress(int done) {
    m_progress->setValue(done);
    // The capture sleeps on this thread: paint now, not when events run again.
    m_progress->repaint();
}

void CPanoControl::EndCapture() {
    m_progress->hide();
    SetControlsEnabled(true);
    m_capture->setEnabled(true);
    m_done->setEnabled(true);
    m_undo->setEnabled(m_undoWasEnabled);
    m_redo->setEnabled(m_redoWasEnabled);
}

void CPanoControl::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps the panel open when its close box is used.
    event->ignore();
}
