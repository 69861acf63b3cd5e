#pragma once
// The panorama builder's state and work, without the dialogs: the grid of head places, the capture
// that visits them and takes a frame at each, the sphere and its tables, the mosaic, the corner
// preview of the sliders, dragging single snapshots, the slider factors and saving. The panorama
// dialog (head/PanoramaDlg.h) shows what it makes and hands it the user's input.
//
// The frame size is the head engine's (the tracker's IMAGE_X_SIZE x IMAGE_Y_SIZE) when the grid is
// planned, and stays: a grab of another size counts as no frame. The degrees per image D0 and D1 are
// the head engine's entries 0 and 1, read when used; the curvature sliders change them, and the
// destructor writes back what they were at construction.
//
// Boxes (failures, pixels outside a picture) are shown with platform::MessageBox over the owner
// window, at most one about pixels outside a picture per build or drag; the total goes to the
// program log. Everything runs on the thread that made the builder (the GUI thread).

#include "head/PanoramaDragPicture.h"
#include "head/PanoramaGrid.h"
#include "head/PanoramaHistory.h"
#include "head/PanoramaMosaic.h"
#include "head/PanoramaSnapshot.h"
#include "head/PanoramaSphere.h"
#include "platform/WinTypes.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class IPanoramaCamera;

// The text of a failed allocation.
inline constexpr const char* kPanoramaOutOfMemory = "Out of memory.";

// The name a snapshot is saved under beside the mosaic's: the file name up to its last "." (none
// without one), the index in two digits, ".", and the name's extension (the whole name without
// one). Only the file name is split, so a folder with a dot in its name keeps the snapshots.
std::string PanoramaSnapshotPath(const std::string& mosaicPath, int index);

class CPanoramaBuilder {
public:
    // The vertical display offset d of the hit test and of the drag picture's place.
    static constexpr int kDisplayOffset = -50;
    // The sliders, in the order of the history's positions.
    enum Slider : int { kSpacingX = 0, kSpacingY = 1, kCurveX = 2, kCurveY = 3 };
    // Waits of the capture, on the installed clock. A head is waited for 2 x its movement in pixels
    // + 300 ms once it has arrived; it has arrived when it reports the place it was sent to, when its
    // reports stand still for kSettleMs, or after kArrivalBoundMs (reading every kPollMs).
    static constexpr std::int64_t kPollMs = 20;
    static constexpr std::int64_t kSettleMs = 500;
    static constexpr std::int64_t kArrivalBoundMs = 10000;

    // Plans the grid and prepares the sphere and its tables; saves D0 and D1. A grid whose snapshots
    // cannot be allocated is empty.
    CPanoramaBuilder();
    ~CPanoramaBuilder();
    CPanoramaBuilder(const CPanoramaBuilder&) = delete;
    CPanoramaBuilder& operator=(const CPanoramaBuilder&) = delete;

    // Boxes are shown over this window (0: none).
    void SetBoxOwner(HWND owner) { m_owner = owner; }

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Count() const { return static_cast<int>(m_snapshots.size()); }
    const std::vector<PanoramaCell>& Cells() const { return m_cells; }
    const std::vector<PanoramaSnapshot>& Snapshots() const { return m_snapshots; }
    PanoramaSnapshot& Snapshot(int index) { return m_snapshots[static_cast<std::size_t>(index)]; }
    const CPanoramaSphere* Sphere() const { return m_sphere.get(); }
    const CPanoramaMosaic& Mosaic() const { return m_mosaic; }
    const CPanoramaDragPicture& DragPicture() const { return m_drag; }
    bool Captured() const { return m_captured; }
    bool MosaicReady() const { return m_mosaicReady; }
    bool Dragging() const { return m_dragging; }
    int Selected() const { return m_selected; }
    float PreviousFactor(int slider) const { return m_previous[static_cast<std::size_t>(slider)]; }
    // The mouse acts on the mosaic: a build has been tried, a mosaic exists and no preview stands in.
    bool MouseActive() const { return m_mosaicReady && m_mosaic.Exists() && !m_mosaic.IsPreview(); }

    // The picture side.
    void SetUpSphere();
    void FillRadialTable();
    void ComputeCorners(PanoramaSnapshot& snapshot);
    // When captured: every snapshot's corners and their box.
    void UpdateAllCorners();
    // For a valid index of a captured grid: corners, points and their box.
    void ProjectSnapshot(int index);
    // When captured, a new mosaic of every snapshot; true when one was made. A failure shows its box
    // and keeps the previous mosaic. Either way the mosaic-ready flag is set afterwards.
    bool BuildMosaic();
    void ComposeSnapshot(int index, PanoramaCompose mode);
    // The corner preview in place of the mosaic; true when drawn.
    bool DrawCornerPreview();

    // Visits every snapshot's place, takes a frame at each and reports each one done (1 .. count).
    // Afterwards the grid is captured and the mosaic-ready flag clear. Runs on the GUI thread and
    // waits there (see the waits above, plus a frame height in ms per grab and the shutter sound).
    void Capture(IPanoramaCamera& camera, const std::function<void(int done)>& progress);

    // Dragging, in the dialog's client coordinates; nothing happens unless MouseActive().
    struct DragStep {
        int snapshot = -1;
        float x = 0.0f;
        float y = 0.0f;
    };
    // Selects the snapshot whose box (centre nearest in |dx| + |dy|) holds the point, takes it out of
    // the mosaic and returns its place for the history; nullopt when none holds the point.
    std::optional<DragStep> ButtonDown(int x, int y);
    // Moves the selected snapshot with the mouse and redraws its picture; true when redrawn.
    bool MouseMove(int x, int y);
    // Ends a drag: its boxes, and the place for the history when a snapshot was dragged. The caller
    // then builds the mosaic (also without a drag).
    std::optional<DragStep> ButtonUp();
    // Projects the snapshot and draws its drag picture when its box lies inside the mosaic.
    bool RedrawDragPicture(int index);

    // A slider moving: the label's caller applies the factor (only when captured) and draws the
    // corner preview; true when a preview was drawn. A curvature that would leave 20 .. 100 degrees
    // is ignored.
    bool OnSliderMove(int slider, int position);
    // A slider's scroll ended: sphere, tables and mosaic (only when captured); true when a mosaic
    // was made.
    bool OnSliderEnd();
    // Undo and Redo: the entry's factors, its snapshot's place, then sphere, tables and mosaic; true
    // when a mosaic was made.
    bool ApplyEntry(const PanoramaHistoryEntry& entry);

    // The mosaic to path, each snapshot's frame beside it; files that cannot be written are skipped.
    void Save(const std::string& path);

private:
    float D0() const;
    float D1() const;
    // Spacing: every place on the axis times e over the previous factor; a factor of 0 keeps the
    // places from before, so the next change scales those.
    void ApplySpacing(int slider, float e);
    // Curvature: the degrees per image times e over the previous factor, when that lies in 20 .. 100.
    bool ApplyCurvature(int slider, float e);
    // The head's place, preset from the engine's record; false when the head did not answer.
    bool ReadHead(int& pan, int& tilt) const;
    // Reads the head until it has arrived (see kSettleMs); the last reading.
    void ReadArrived(int& pan, int& tilt) const;
    void Box(const std::string& text) const;
    void ReportIndexErrors();

    struct KeptPlaces {
        bool active = false;
        float factor = 1.0f;
        std::vector<float> places;
    };

    HWND m_owner = 0;
    int m_width = 0;
    int m_height = 0;
    float m_savedD0 = 0.0f;
    float m_savedD1 = 0.0f;
    std::vector<PanoramaCell> m_cells;
    std::vector<PanoramaSnapshot> m_snapshots;
    std::unique_ptr<CPanoramaSphere> m_sphere;
    CPanoramaMosaic m_mosaic;
    CPanoramaDragPicture m_drag;
    PanoramaIndexErrors m_indexErrors;
    std::array<float, 4> m_previous{1.0f, 1.0f, 1.0f, 1.0f};
    std::array<KeptPlaces, 2> m_kept;
    bool m_captured = false;
    bool m_mosaicReady = false;
    bool m_dragging = false;
    int m_selected = -1;
    int m_lastX = 0;
    int m_lastY = 0;
};
