#pragma once
// The panorama dialog: shows the mosaic the builder makes from the head's snapshots, lets the user
// drag single snapshots, and takes the control panel's commands. The camera window constructs it
// (which plans the grid) and runs it modally; only "Done" (or Ctrl+Q) ends it, never Escape or the
// close box. The destructor gives the head engine back its degrees per image.

#include "head/PanoramaBuilder.h"
#include "platform/MessageWindow.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

class CPanoControl;
class IPanoramaCamera;

// What the save dialog is asked: a filter (name and pattern) and the initial file name.
struct PanoramaSaveQuery {
    std::string filterName = "Windows Bitmap";
    std::string pattern = "*.bmp";
    std::string initialName = "*.bmp";
};

// Asks for the file to save under; empty when cancelled. No extension is added, and an existing file
// is replaced without asking.
using PanoramaSaveDialog = std::function<std::string(QWidget* owner, const PanoramaSaveQuery& query)>;

// The save dialog the panorama dialog uses until told otherwise: a Qt file dialog.
std::string AskPanoramaSaveName(QWidget* owner, const PanoramaSaveQuery& query);

class CPanoramaDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kResourceId = 547;
    // The hidden control whose top-left corner is where the mosaic is drawn; it sits at the display
    // offset, so a snapshot is drawn where the hit test finds it.
    static constexpr int kMosaicControlId = 1064;

    // camera: the frames (must outlive the dialog); instanceText: "\" and the
    // camera's instance name.
    CPanoramaDlg(QWidget* parent, IPanoramaCamera* camera, std::string instanceText);
    ~CPanoramaDlg() override;

    // Runs the dialog modally; 0 once "Done" ended it.
    int DoModal();
    // The tooltip, the panel (shown beside the dialog) and the title; runs once, when the dialog is
    // first shown.
    void OnInitDialog();

    // The panel's commands.
    void OnCapture();
    void OnSave();
    void EndPanorama();
    void OnSlider(int slider, int position, bool endScroll);
    void ApplyEntry(const PanoramaHistoryEntry& entry);

    // Builds the mosaic; when one was made, places the dialog at the screen's top-left corner, sized
    // to it, shows and repaints it.
    bool BuildMosaic();

    // Tests fill this with a recorder.
    void SetSaveDialog(PanoramaSaveDialog dialog) { m_saveDialog = std::move(dialog); }

    CPanoControl* Panel() const { return m_panel; }
    CPanoramaBuilder& Builder() { return m_builder; }
    QWidget* MosaicControl() const { return m_mosaicControl; }
    // Whether the drag picture is drawn over the mosaic now.
    bool ShowsDragPicture() const { return m_showDrag; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Escape and the close box end nothing.
    void reject() override {}

private:
    // Where the mosaic and a picture drawn with it lie in the client area.
    QRect PictureRect(int left, int top, int width, int height) const;
    QRect DragRect() const;
    void ShowPicture();

    IPanoramaCamera* m_camera;
    std::string m_instanceText;
    CPanoramaBuilder m_builder;
    platform::CMessageWindow m_window;
    CPanoControl* m_panel = nullptr;
    QWidget* m_mosaicControl = nullptr;
    PanoramaSaveDialog m_saveDialog = AskPanoramaSaveName;
    bool m_initialised = false;
    bool m_showDrag = false;
};
