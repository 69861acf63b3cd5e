#pragma once
// The panorama's control panel: a modeless window beside the panorama dialog with the buttons, the
// four sliders (spacing and curvature of all snapshots), their values, the capture's progress and the
// undo history. Neither its close box nor Escape closes it; Ctrl+C, Ctrl+S, Ctrl+Q, Ctrl+Z and
// Ctrl+Y act in it even while the matching buttons are disabled.

#include "head/PanoramaHistory.h"

#include <QDialog>

#include <array>
#include <string>

class CPanoramaDlg;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;

class CPanoControl : public QDialog {
    Q_OBJECT
public:
    static constexpr int kResourceId = 762;
    static constexpr int kDoneId = 1059;
    static constexpr int kUndoId = 1060;
    static constexpr int kRedoId = 1063;
    static constexpr int kSaveId = 1065;
    static constexpr int kCaptureId = 1066;
    // Sliders in the order of the history's positions, and their value labels.
    static constexpr std::array<int, 4> kSliderIds{1074, 1075, 235, 238};
    static constexpr std::array<int, 4> kValueIds{1093, 1094, 1095, 1096};
    static constexpr int kProgressId = 1114;

    explicit CPanoControl(QWidget* parent = nullptr);

    void SetPanoramaDlg(CPanoramaDlg* dialog) { m_dialog = dialog; }
    // Slider ranges and positions, what is enabled (only "Capture" and "Done"), the tooltips, the
    // title from the instance text ("\cam1"), and the place: 90 pixels left of the panorama dialog's
    // left edge and 40 below its bottom edge, once the events of showing have run.
    void OnInitDialog(const std::string& instanceText);

    void OnDone();
    void OnUndo();
    void OnRedo();
    void OnSave();
    void OnCapture();
    // A slider moved to position; endScroll when its scrolling ended.
    void OnHScroll(int sliderId, int position, bool endScroll);

    // A dragged snapshot's place, as a history entry.
    void RecordSnapshotEntry(int snapshot, float x, float y);
    // Around a capture: the controls off (Undo and Redo remembered), the progress bar at 0..count;
    // then the bar hidden and the controls on again (Undo and Redo as they were).
    void BeginCapture(int count);
    void SetProgress(int done);
    void EndCapture();

    const CPanoramaHistory& History() const { return m_history; }
    std::array<int, 4> SliderPositions() const;
    QPushButton* Button(int id) const;
    QSlider* Slider(int id) const;
    QLabel* ValueLabel(int id) const;
    QProgressBar* Progress() const { return m_progress; }

protected:
    void closeEvent(QCloseEvent* event) override;
    // Escape and the close box end nothing.
    void reject() override {}

private:
    // The entry's positions on the labels and sliders, then the dialog applies it.
    void ApplyEntry(const PanoramaHistoryEntry& entry);
    void ShowValue(std::size_t slider, int position);
    void SetControlsEnabled(bool enabled);

    CPanoramaDlg* m_dialog = nullptr;
    CPanoramaHistory m_history;
    std::array<QSlider*, 4> m_sliders{};
    std::array<QLabel*, 4> m_values{};
    std::array<QLabel*, 4> m_names{};
    QPushButton* m_done = nullptr;
    QPushButton* m_undo = nullptr;
    QPushButton* m_redo = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_capture = nullptr;
    QProgressBar* m_progress = nullptr;
    bool m_undoWasEnabled = false;
    bool m_redoWasEnabled = false;
    // Set while the sliders are moved from the history, so that they do not count as the user's.
    bool m_applying = false;
};
