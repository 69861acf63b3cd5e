/*
 * Captures a grid of camera frames by moving the head to each cell, projects them onto a sphere
 * and composes the mosaic. The user can then adjust spacing, curvature and the place of single
 * snapshots, and rebuild. The constructor reads the image size, lays the snapshots out along a
 * spiral of grid cells and creates the sphere. It also saves the engine's degrees per image, which
 * curvature changes overwrite and the destructor puts back. Capture must run first: slider moves,
 * drags and BuildMosaic return early until m_captured is set. A slider move gives a corner
 * preview, while a finished move or a history entry rebuilds sphere, radial table and mosaic.
 */
#include "head/PanoramaBuilder.h"

#include "common/Clock.h"
#include "common/SkeyraLog.h"
#include "head/BitmapFile.h"
#include "head/HeadEngine.h"
#include "head/PanoramaCamera.h"
#include "head/TrackParameters.h"
#include "platform/MessageBox.h"
#include "platform/Sound.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <new>
#include <stdexcept>

namespace {

// The overall box of the snapshots' boxes, each side truncated.
struct PictureBox {
    int minX = 0, minY = 0, maxX = 0, maxY = 0;
};

// The starting values of ±1000000 give way to the first snapshot; corners must be computed before
// this is called.
PictureBox OverallBox(const std::vector<PanoramaSnapshot>& snapshots) {
    float minX = 1000000.0f, minY = 1000000.0f, maxX = -1000000.0f, maxY = -1000000.0f;
    for (const PanoramaSnapshot& s : snapshots) {
        minX = std::min(minX, s.minimum.x);
        minY = std::min(minY, s.minimum.y);
        maxX = std::max(maxX, s.maximum.x);
        maxY = std::max(maxY, s.maximum.y);
    }
    return {PanoramaTrunc(minX), PanoramaTrunc(minY), PanoramaTrunc(maxX), PanoramaTrunc(maxY)};
}

// The failure of a box against the sphere's radius, or null; the padded size on success.
const char* CheckBox(const PictureBox& box, float radius, int& width, int& height) {
    const double r = radius;
    // Every side must lie strictly inside ±radius.
    if (!(-r < box.minY && box.maxY < r && -r < box.minX && box.maxX < r))
        return "Coords out of bounds";
    if (!(box.minY < box.maxY && box.minX < box.maxX))
        return "Borders not set";
    // Inside a radius that fits a float: the sizes fit an int64, and pictures this large cannot be
    // made anyway.
    const std::int64_t w = std::int64_t{box.maxX} - box.minX + 100;
    const std::int64_t h = std::int64_t{box.maxY} - box.minY + 100;
    // Each size is padded by 100, so x from -300 to 500 gives width 900. Anything above a quarter
    // of the int range is thrown as bad_alloc, which every caller catches.
    if (w > std::numeric_limits<int>::max() / 4 || h > std::numeric_limits<int>::max() / 4)
        throw std::bad_alloc();
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return nullptr;
}

float SliderFactor(int slider, int position) {
    // The vertical curvature runs the other way.
    const float step = 0.002f * static_cast<float>(position);
    return slider == CPanoramaBuilder::kCurveY ? 1.0f - step : 1.0f + step;
}

} // namespace

std::string PanoramaSnapshotPath(const std::string& mosaicPath, int index) {
    // Only '/' separates folders. The index goes before the extension with at least two digits:
    // dir/pano.bmp and 3 give dir/pano03.bmp.
    const std::size_t slash = mosaicPath.rfind('/');
    const std::size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    const std::string folder = mosaicPath.substr(0, nameAt);
    const std::string name = mosaicPath.substr(nameAt);
    const std::size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos ? "" : name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? name : name.substr(dot + 1);
    char number[16];
    std::snprintf(number, sizeof number, "%02d", index);
    return folder + stem + number + "." + extension;
}

CPanoramaBuilder::CPanoramaBuilder() {
    {
        CTrackParameters parameters;
        m_width = parameters->IMAGE_X_SIZE;
        m_height = parameters->IMAGE_Y_SIZE;
    }
    const HeadEngineState engine = HeadEngineSettings();
    // Entries 0 and 1 are saved so the destructor can undo curvature changes.
    m_savedD0 = engine.degreesPerImage[0];
    m_savedD1 = engine.degreesPerImage[1];
    // With a size below 1 there are no snapshots and no sphere, so every later step returns early.
    if (m_width < 1 || m_height < 1) {
        m_width = m_height = 0;
        return;
    }
    try {
        const PanoramaGridRange range = PanoramaGridRangeFromLimits(m_width, m_height);
        // More cells than an int can count are treated as out of memory, since snapshot indices
        // are int.
        if (PanoramaCellCount(range) > std::numeric_limits<int>::max())
            throw std::bad_alloc();
        m_cells = PanoramaSpiral(range);
        const std::size_t pixels = static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height);
        const int sx = PanoramaStepX(m_width), sy = PanoramaStepY(m_height);
        m_snapshots.resize(m_cells.size());
        for (std::size_t i = 0; i < m_cells.size(); ++i) {
            PanoramaSnapshot& s = m_snapshots[i];
            // Each snapshot starts at its cell's column and row times the step in pixels; Capture
            // later replaces this with where the head actually arrived.
            s.x = static_cast<float>(static_cast<double>(m_cells[i].column) * sx);
            s.y = static_cast<float>(static_cast<double>(m_cells[i].row) * sy);
            // Three zeroed bytes per pixel, so a frame that is never filled stays all zero.
            s.frame.assign(pixels * 3, 0);
            s.points.resize(pixels);
        }
    } catch (const std::bad_alloc&) {
        // A failed allocation leaves no snapshots rather than a partial set; the sphere is still
        // created.
        m_cells.clear();
        m_snapshots.clear();
    } catch (const std::length_error&) {
        m_cells.clear();
        m_snapshots.clear();
    }
    try {
        m_sphere = std::make_unique<CPanoramaSphere>(m_width, m_height);
    } catch (const std::bad_alloc&) {
        // Without a sphere, every projection, preview and build method returns early.
        Box(kPanoramaOutOfMemory);
        return;
    }
    SetUpSphere();
    FillRadialTable();
}

CPanoramaBuilder::~CPanoramaBuilder() {
    const float d0 = m_savedD0, d1 = m_savedD1;
    HeadEngineChange([d0, d1](HeadEngineState& s) {
        s.degreesPerImage[0] = d0;
        s.degreesPerImage[1] = d1;
    });
}

float CPanoramaBuilder::D0() const {
    // These are read live from the engine, so curvature changes take effect at once.
    return HeadEngineSettings().degreesPerImage[0];
}

float CPanoramaBuilder::D1() const {
    return HeadEngineSettings().degreesPerImage[1];
}

void CPanoramaBuilder::Box(const std::string& text) const {
    platform::MessageBox(m_owner, text, "", MB_OK);
}

void CPanoramaBuilder::ReportIndexErrors() {
    if (m_indexErrors.count == 0)
        return;
    // The errors are copied and cleared before logging and the box, so each batch is reported
    // once.
    const PanoramaIndexErrors errors = m_indexErrors;
    m_indexErrors = {};
    CSkeyraLog().WriteLine(CSkeyraLog::TimeText(std::time(nullptr)) +
                           "\tPanorama: " + std::to_string(errors.count) +
                           " pixels outside the picture, the first " + errors.first);
    Box(errors.first);
}

void CPanoramaBuilder::SetUpSphere() {
    if (m_sphere)
        m_sphere->SetUpSphere(D0(), D1());
}

void CPanoramaBuilder::FillRadialTable() {
    if (m_sphere)
        m_sphere->FillRadialTable();
}

void CPanoramaBuilder::ComputeCorners(PanoramaSnapshot& snapshot) {
    if (m_sphere)
        m_sphere->ComputeCorners(snapshot, D0(), D1());
}

void CPanoramaBuilder::UpdateAllCorners() {
    if (!m_captured || !m_sphere)
        return;
    const float d0 = D0(), d1 = D1();
    for (PanoramaSnapshot& s : m_snapshots)
        m_sphere->UpdateCorners(s, d0, d1);
}

void CPanoramaBuilder::ProjectSnapshot(int index) {
    if (!m_captured || !m_sphere || index < 0 || index >= Count())
        return;
    m_sphere->ProjectSnapshot(Snapshot(index), D0(), D1());
}

bool CPanoramaBuilder::BuildMosaic() {
    if (!m_captured || !m_sphere)
        return false;
    bool made = false;
    const char* failure = nullptr;
    try {
        if (m_snapshots.empty()) {
            // Without snapshots the box is only its starting values.
            failure = "Null Image";
        } else {
            // Every snapshot is projected first, so its corners are current for the overall box.
            for (int i = 0; i < Count(); ++i)
                ProjectSnapshot(i);
            int width = 0, height = 0;
            failure = CheckBox(OverallBox(m_snapshots), m_sphere->Radius(), width, height);
            if (!failure) {
                // The mosaic is sized to the padded box, each snapshot is added, then the gaps are
                // filled.
                m_mosaic.Create(width, height);
                for (const PanoramaSnapshot& s : m_snapshots)
                    m_mosaic.Compose(s, *m_sphere, PanoramaCompose::Add, m_indexErrors);
                m_mosaic.FillHoles();
                made = true;
            }
        }
    } catch (const std::bad_alloc&) {
        failure = kPanoramaOutOfMemory;
    }
    // The mosaic is marked ready whether the build succeeded or not.
    m_mosaicReady = true;
    if (failure)
        Box(failure);
    ReportIndexErrors();
    return made;
}

void CPanoramaBuilder::ComposeSnapshot(int index, PanoramaCompose mode) {
    if (!m_sphere || index < 0 || index >= Count())
        return;
    m_mosaic.Compose(Snapshot(index), *m_sphere, mode, m_indexErrors);
}

bool CPanoramaBuilder::DrawCornerPreview() {
    if (!m_sphere)
        return false;
    const char* failure = nullptr;
    try {
        int width = 0, height = 0;
        failure = CheckBox(OverallBox(m_snapshots), m_sphere->Radius(), width, height);
        if (!failure) {
            m_mosaic.CreatePreview(width, height);
            for (const PanoramaSnapshot& s : m_snapshots)
                m_mosaic.DrawCornerStrokes(s);
        }
    } catch (const std::bad_alloc&) {
        failure = kPanoramaOutOfMemory;
    }
    if (failure) {
        Box(failure);
        return false;
    }
    return true;
}

bool CPanoramaBuilder::ReadHead(int& pan, int& tilt) const {
    // A head that does not answer leaves the place the engine commanded.
    const HeadEngineRecord record = HeadRecordedPosition();
    int leftPan = record.leftPan, leftTilt = record.leftTilt, headPan = record.headPan;
    pan = record.rightPan;
    tilt = record.rightTilt;
    return HeadGetPosition(leftPan, leftTilt, pan, tilt, headPan);
}

void CPanoramaBuilder::ReadArrived(int& pan, int& tilt) const {
    // The service answers a move at once and the head then travels. Where the engine sent it, as the
    // head reports it (whole degrees, scaled):
    const HeadEngineState s = HeadEngineSettings();
    const HeadEngineRecord target = HeadRecordedPosition();
    // Target units become degrees by the command scale and are truncated, then scaled by the read
    // scale and truncated again. Tilt is commanded with scale[3] but read with scale[1].
    auto reported = [](float units, float commandScale, float readScale) {
        const float degrees = units / commandScale;
        return PanoramaTrunc(static_cast<float>(PanoramaTrunc(degrees)) * readScale);
    };
    const int wantPan = reported(static_cast<float>(target.rightPan), s.scale[0], s.scale[0]);
    const int wantTilt = reported(static_cast<float>(target.rightTilt), s.scale[3], s.scale[1]);

    const IClock& clock = TheClock();
    const std::int64_t start = clock.MonotonicMs();
    std::int64_t still = start;
    int lastPan = 0, lastTilt = 0;
    for (bool first = true;; first = false) {
        // The wait stops when the head does not answer or reports exactly the target.
        if (!ReadHead(pan, tilt) || (pan == wantPan && tilt == wantTilt))
            return;
        const std::int64_t now = clock.MonotonicMs();
        // The still time restarts on the first reading and on every change of position.
        if (first || pan != lastPan || tilt != lastTilt) {
            lastPan = pan;
            lastTilt = tilt;
            still = now;
        }
        // It gives up after the head has stood still for kSettleMs, or after kArrivalBoundMs in
        // total.
        if (now - still >= kSettleMs || now - start >= kArrivalBoundMs)
            return;
        clock.Sleep(kPollMs);
    }
}

void CPanoramaBuilder::Capture(IPanoramaCamera& camera, const std::function<void(int)>& progress) {
    const IClock& clock = TheClock();
    const DWORD frameBytes = static_cast<DWORD>(m_width) * static_cast<DWORD>(m_height) * 3;
    for (int i = 0; i < Count(); ++i) {
        PanoramaSnapshot& s = Snapshot(i);
        int pan = 0, tilt = 0;
        ReadHead(pan, tilt);
        const int cx = HeadUnitsToPixels(HEAD_AXIS_RIGHT_PAN, pan);
        const int cy = HeadUnitsToPixels(HEAD_AXIS_RIGHT_TILT, tilt);
        // The right channel moves by the pixel difference between the snapshot's place and the
        // current position.
        HeadMoveChannel('R', PanoramaTrunc(double{s.x} - cx), PanoramaTrunc(double{s.y} - cy));
        ReadArrived(pan, tilt);
        const int nx = HeadUnitsToPixels(HEAD_AXIS_RIGHT_PAN, pan);
        const int ny = HeadUnitsToPixels(HEAD_AXIS_RIGHT_TILT, tilt);
        const std::int64_t mx = std::llabs(std::int64_t{nx} - cx), my = std::llabs(std::int64_t{ny} - cy);
        const std::int64_t movement = my < mx ? mx : my;
        // It waits 2 ms per pixel of the larger axis movement plus 300 ms: 200 pixels of pan and
        // 50 of tilt give 700 ms.
        if (movement != 0)
            clock.Sleep(2 * movement + 300);
        // The snapshot keeps where the head really stands, not its grid place.
        s.x = static_cast<float>(nx);
        s.y = static_cast<float>(ny);

        // The camera's frame is its own: the copy needs no lock.
        const IPanoramaCamera::Frame frame = camera.TakeFrame();
        // A frame of another size, or none, leaves the snapshot's previous pixels in place.
        if (frame.pixels && frame.bytes == frameBytes && frame.width == m_width && frame.height == m_height)
            std::copy(frame.pixels.get(), frame.pixels.get() + frameBytes, s.frame.begin());
        if (progress)
            progress(i + 1);
        // The pause before the next move lasts as many milliseconds as the image has rows.
        clock.Sleep(m_height);
        if (!platform::PlaySoundResource(platform::kSoundShutter, false))
            platform::MessageBeep(MB_OK);
    }
    m_captured = true;
    // The mosaic is stale until BuildMosaic runs.
    m_mosaicReady = false;
}

std::optional<CPanoramaBuilder::DragStep> CPanoramaBuilder::ButtonDown(int x, int y) {
    if (!MouseActive())
        return std::nullopt;
    m_dragging = false;
    // Snapshot boxes map to display coordinates: x from the mosaic's centre, y flipped and shifted
    // by kDisplayOffset.
    const double ws2 = m_mosaic.Row() / 2, h2 = m_mosaic.Height() / 2, d = kDisplayOffset;
    int best = -1;
    double bestDistance = 0.0;
    for (int i = 0; i < Count(); ++i) {
        const PanoramaSnapshot& s = m_snapshots[static_cast<std::size_t>(i)];
        const double left = ws2 + s.minimum.x, right = ws2 + s.maximum.x;
        const double top = h2 - s.maximum.y + d, bottom = h2 - s.minimum.y + d;
        if (!(left <= x && x <= right && top <= y && y <= bottom))
            continue;
        // Where boxes overlap, the one whose centre is nearest by horizontal plus vertical
        // distance wins.
        const double distance = std::fabs((left + right) / 2.0 - x) + std::fabs((top + bottom) / 2.0 - y);
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    if (best < 0)
        return std::nullopt;
    m_lastX = x;
    m_lastY = y;
    m_dragging = true;
    m_selected = best;
    PanoramaSnapshot& s = Snapshot(best);
    m_drag.SizeFor(s);
    // The snapshot is taken out of the mosaic while it is dragged.
    ComposeSnapshot(best, PanoramaCompose::Remove);
    return DragStep{best, s.x, s.y};
}

bool CPanoramaBuilder::MouseMove(int x, int y) {
    if (!MouseActive() || !m_dragging || m_selected < 0 || m_selected >= Count())
        return false;
    PanoramaSnapshot& s = Snapshot(m_selected);
    // The horizontal mouse change is subtracted from the place and the vertical change added.
    s.x -= static_cast<float>(x - m_lastX);
    s.y += static_cast<float>(y - m_lastY);
    m_lastX = x;
    m_lastY = y;
    return RedrawDragPicture(m_selected);
}

std::optional<CPanoramaBuilder::DragStep> CPanoramaBuilder::ButtonUp() {
    if (!MouseActive())
        return std::nullopt;
    // Index errors gathered during the drag are reported once it ends.
    ReportIndexErrors();
    if (!m_dragging || m_selected < 0 || m_selected >= Count())
        return std::nullopt;
    const PanoramaSnapshot& s = m_snapshots[static_cast<std::size_t>(m_selected)];
    return DragStep{m_selected, s.x, s.y};
}

bool CPanoramaBuilder::RedrawDragPicture(int index) {
    if (!m_captured || !m_sphere || index < 0 || index >= Count())
        return false;
    // Corners are recomputed from the new place before the drag picture is drawn.
    ProjectSnapshot(index);
    try {
        return m_drag.Redraw(Snapshot(index), *m_sphere, m_mosaic, kDisplayOffset, m_indexErrors);
    } catch (const std::bad_alloc&) {
        Box(kPanoramaOutOfMemory);
        return false;
    }
}

void CPanoramaBuilder::ApplySpacing(int slider, float e) {
    const std::size_t axis = slider == kSpacingX ? 0 : 1;
    auto place = [axis](PanoramaSnapshot& s) -> float& { return axis == 0 ? s.x : s.y; };
    float& previous = m_previous[static_cast<std::size_t>(slider)];
    KeptPlaces& kept = m_kept[axis];
    // Places scale by e over the previous factor: with previous 1.2 and e 1.4, 120 becomes 140.
    if (previous == 0.0f) {
        // The places were set to 0: scale the ones kept from before instead of dividing by 0.
        if (kept.active && kept.places.size() == m_snapshots.size())
            for (std::size_t i = 0; i < m_snapshots.size(); ++i)
                place(m_snapshots[i]) = kept.places[i] * e / kept.factor;
    } else {
        // A factor of 0 would collapse every place to 0, so the places and the factor are kept.
        // Later, from 0, a kept place of 120 with factor 1.2 and e 0.5 becomes 50.
        if (e == 0.0f) {
            kept.active = true;
            kept.factor = previous;
            kept.places.clear();
            for (PanoramaSnapshot& s : m_snapshots)
                kept.places.push_back(place(s));
        }
        for (PanoramaSnapshot& s : m_snapshots)
            place(s) = place(s) * e / previous;
    }
    // Any non-zero factor makes the kept places stale.
    if (e != 0.0f)
        kept.active = false;
    previous = e;
}

bool CPanoramaBuilder::ApplyCurvature(int slider, float e) {
    const int entry = slider == kCurveX ? 0 : 1;
    float& previous = m_previous[static_cast<std::size_t>(slider)];
    // Degrees scale with the factor ratio: 44 degrees, previous 1.0 and e 1.2 give 52.8.
    const float degrees = (entry == 0 ? D0() : D1()) * e / previous;
    // Results outside 20..100, including those of a factor of 0, are refused and previous stays,
    // so later ratios remain consistent.
    if (!(20.0f < degrees && degrees < 100.0f))
        return false;
    HeadEngineChange([entry, degrees](HeadEngineState& s) { s.degreesPerImage[entry] = degrees; });
    previous = e;
    SetUpSphere();
    return true;
}

bool CPanoramaBuilder::OnSliderMove(int slider, int position) {
    if (!m_captured || slider < kSpacingX || slider > kCurveY)
        return false;
    const float e = SliderFactor(slider, position);
    if (slider == kSpacingX || slider == kSpacingY) {
        try {
            ApplySpacing(slider, e);
        } catch (const std::bad_alloc&) {
            Box(kPanoramaOutOfMemory);
            return false;
        }
    } else if (!ApplyCurvature(slider, e)) {
        return false;
    }
    // During a move only the corners are updated and drawn; frames are projected when the move
    // ends.
    UpdateAllCorners();
    return DrawCornerPreview();
}

bool CPanoramaBuilder::OnSliderEnd() {
    if (!m_captured)
        return false;
    SetUpSphere();
    FillRadialTable();
    return BuildMosaic();
}

bool CPanoramaBuilder::ApplyEntry(const PanoramaHistoryEntry& entry) {
    try {
        // Each factor is applied against the current previous factor, so the entry's positions are
        // reached whatever the state before.
        ApplySpacing(kSpacingY, SliderFactor(kSpacingY, entry.positions[kSpacingY]));
        ApplySpacing(kSpacingX, SliderFactor(kSpacingX, entry.positions[kSpacingX]));
    } catch (const std::bad_alloc&) {
        Box(kPanoramaOutOfMemory);
        return false;
    }
    // A refused curvature leaves that axis unchanged; the rest of the entry still applies.
    ApplyCurvature(kCurveX, SliderFactor(kCurveX, entry.positions[kCurveX]));
    ApplyCurvature(kCurveY, SliderFactor(kCurveY, entry.positions[kCurveY]));
    // An entry with a snapshot index puts that snapshot back at its stored place.
    if (entry.snapshot >= 0 && entry.snapshot < Count()) {
        PanoramaSnapshot& s = Snapshot(entry.snapshot);
        s.x = entry.x;
        s.y = entry.y;
        RedrawDragPicture(entry.snapshot);
    }
    UpdateAllCorners();
    SetUpSphere();
    FillRadialTable();
    return BuildMosaic();
}

void CPanoramaBuilder::Save(const std::string& path) {
    // The mosaic goes to path, and each snapshot to the same name numbered by its index.
    WriteBitmapFile(path, m_mosaic.Pixels().data(), m_mosaic.Row(), m_mosaic.Height());
    for (int i = 0; i < Count(); ++i)
        WriteBitmapFile(PanoramaSnapshotPath(path, i), m_snapshots[static_cast<std::size_t>(i)].frame.data(),
                        m_width, m_height);
}
