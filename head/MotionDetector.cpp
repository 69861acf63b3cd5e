/*
 * Detects motion on a coarse grid and turns moving regions into colour-tracking commands. Analyse
 * samples one pixel per cell and eases the background toward it. Run then restarts the detector,
 * waits out the settle time, or calls Detect. Detect marks cells that differ from both background
 * and reference and joins similar marked neighbours through m_label parent links. Quiet passes
 * seed movers from components by colour search, and later passes follow those movers.
 */
#include "head/MotionDetector.h"

#include "head/TrackParameters.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

constexpr int kAnalysisPauseMs = 30;
constexpr int kRestartGapMs = 300;
constexpr int kSettleMs = 1000;
constexpr int kColourRefinements = 3;

// The unsigned difference is read as signed, so a wrapped tick counter still gives a small
// positive gap.
int Elapsed(std::uint32_t now, std::uint32_t then) {
    return static_cast<std::int32_t>(now - then);
}

// Adds 65536 for any camera other than the left one; e.g. object 1 with code c on another camera
// gives 256 + c + 65536.
int Key(int objectId, int code, int camera, int leftCamera) {
    return objectId * 256 + code + (camera != leftCamera ? 65536 : 0);
}

} // namespace

// One more than the larger of width/50 and height/40, which keeps the grid under 50 x 40 cells;
// e.g. 640 x 480 gives 13 px cells and a 49 x 36 grid.
int CMotionDetector::CellSizeFor(int width, int height) {
    return std::max(width / 50, height / 40) + 1;
}

int CMotionDetector::Difference(const BYTE* a, const BYTE* b) {
    return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

bool CMotionDetector::AnalysisDue(std::uint32_t now) const {
    return std::abs(Elapsed(now, m_lastAnalysis)) > kAnalysisPauseMs;
}

int CMotionDetector::Analyse(const TrackFrame& frame, TrackParameterBlock& parameters, CColourSearch& search,
                             std::uint32_t now, const HeadSample& head) {
    Sample(frame, parameters);
    int result = Run(frame, parameters, search, now, head);
    // Stamped after Run, because Run's restart test measures the gap from the previous analysis.
    m_lastAnalysis = now;
    return result;
}

void CMotionDetector::Sample(const TrackFrame& frame, const TrackParameterBlock& parameters) {
    const int cell = CellSizeFor(frame.width, frame.height);
    m_threshold = TrackInternal::Sensitivity(parameters) + 20;
    // Rows and columns are those stored at the last restart, used with this frame's cell size; a
    // frame whose grid differs makes Run restart straight after.
    for (int row = 0; row < m_rows; ++row) {
        for (int column = 0; column < m_columns; ++column) {
            const int x = column * cell, y = row * cell;
            if (!frame.Contains(x, y))
                continue;
            const int i = row * m_columns + column;
            const BYTE* p = frame.At(x, y);
            for (int b = 0; b < 3; ++b) {
                m_current[i][b] = p[b];
                // The background follows slowly: one step for small changes, a thirtieth of big ones.
                int diff = p[b] - m_background[i][b];
                // e.g. background 90 under pixel 100 becomes 91; pixel 160 over background 100
                // moves it by 2, and any gap from 30 to 59 moves it by 1.
                int move = std::abs(diff) < 30 ? (diff > 0) - (diff < 0) : diff / 30;
                m_background[i][b] = static_cast<BYTE>(m_background[i][b] + move);
            }
        }
    }
}

int CMotionDetector::Run(const TrackFrame& frame, TrackParameterBlock& parameters, CColourSearch& search,
                         std::uint32_t now, const HeadSample& head) {
    const int cell = CellSizeFor(frame.width, frame.height);
    const int columns = frame.width / cell, rows = frame.height / cell;
    bool moved = false;
    if (head.answered)
        moved = !std::equal(std::begin(head.position), std::end(head.position), std::begin(m_headPosition));
    const bool restart =
        moved || columns != m_columns || rows != m_rows || head.degreesPerImage[0] != m_degreesPerImage[0] ||
        head.degreesPerImage[1] != m_degreesPerImage[1] || Elapsed(now, m_lastAnalysis) > kRestartGapMs;
    if (restart) {
        m_ready = false;
        m_restartTime = now;
        if (head.answered)
            std::copy(std::begin(head.position), std::end(head.position), std::begin(m_headPosition));
        m_degreesPerImage[0] = head.degreesPerImage[0];
        m_degreesPerImage[1] = head.degreesPerImage[1];
        m_level = 0;
        m_cellSize = cell;
        m_columns = columns;
        m_rows = rows;
        return -3;
    }
    if (!m_ready) {
        // Once more than a second has passed, the latest samples become both background and
        // reference; this call still reports nothing.
        if (Elapsed(now, m_restartTime) > kSettleMs) {
            const std::size_t bytes = static_cast<std::size_t>(m_columns) * m_rows * 3;
            std::memcpy(m_background, m_current, bytes);
            std::memcpy(m_reference, m_current, bytes);
            m_ready = true;
        }
        return -3;
    }
    std::fill(std::begin(m_mark), std::end(m_mark), 0);
    return Detect(frame, parameters, search, now);
}

// Follows parent links to a root; the step limit stops a cycle, and the cell itself is returned
// then.
int CMotionDetector::Root(int cell) const {
    const int limit = m_columns * m_rows;
    int at = cell;
    for (int step = 0; step < limit; ++step) {
        if (m_label[at] == at)
            return at;
        at = m_label[at];
    }
    return cell;
}

void CMotionDetector::BuildComponents() {
    const int cells = m_columns * m_rows;
    m_componentCount = 0;
    std::fill(m_componentOf, m_componentOf + cells, -1);
    // Cells are visited in order and each root is an earlier cell, so a root is already counted.
    // Its mark starts at 1 and grows by one per cell. At its tenth cell a component is opened and
    // seeded with that cell, or -2 is stored when the table is full.
    for (int i = 0; i < cells; ++i) {
        if (!m_mark[i])
            continue;
        const int root = Root(i);
        if (m_mark[root] == kMinComponentCells) {
            if (m_componentCount < kMaxComponents) {
                Component& c = m_components[m_componentCount];
                c = {};
                c.root = root;
                c.column = c.columnMin = c.columnMax = i % m_columns;
                c.row = c.rowMin = c.rowMax = i / m_columns;
                c.mean0 = m_current[i][0];
                c.mean1 = m_current[i][1];
                c.mean2 = m_current[i][2];
                m_componentOf[root] = m_componentCount++;
            } else {
                m_componentOf[root] = -2;
            }
        }
        ++m_mark[root];
        m_label[i] = root;
    }
    // Sums positions and colours for roots that reached ten cells; count ends as cells plus one,
    // which matches the seed cell being counted twice.
    for (int i = 0; i < cells; ++i) {
        if (!m_mark[i])
            continue;
        const int root = m_label[i];
        if (m_mark[root] <= kMinComponentCells || m_componentOf[root] < 0)
            continue;
        Component& c = m_components[m_componentOf[root]];
        const int column = i % m_columns, row = i / m_columns;
        c.column += column;
        c.row += row;
        c.mean0 += m_current[i][0];
        c.mean1 += m_current[i][1];
        c.mean2 += m_current[i][2];
        c.columnMin = std::min(c.columnMin, column);
        c.columnMax = std::max(c.columnMax, column);
        c.rowMin = std::min(c.rowMin, row);
        c.rowMax = std::max(c.rowMax, row);
        c.count = m_mark[root];
    }
    for (int k = 0; k < m_componentCount; ++k) {
        Component& c = m_components[k];
        if (c.count <= 0)
            continue;
        c.column /= c.count;
        c.row /= c.count;
        c.mean0 /= c.count;
        c.mean1 /= c.count;
        c.mean2 /= c.count;
    }
}

int CMotionDetector::Detect(const TrackFrame& frame, TrackParameterBlock& parameters, CColourSearch& search,
                            std::uint32_t now) {
    const int threshold = m_threshold;
    for (int row = 0; row < m_rows; ++row) {
        for (int column = 0; column < m_columns; ++column) {
            const int i = row * m_columns + column;
            // A cell is marked only when it differs from both background and reference by at least
            // the threshold; with threshold 70, differences of 80 and 50 leave it unmarked.
            if (Difference(m_current[i], m_background[i]) < threshold ||
                Difference(m_current[i], m_reference[i]) < threshold)
                continue;
            m_mark[i] = 1;
            // In raster order the up and left cells are already labelled, and a cell joins a
            // marked neighbour only when their colours are within the threshold.
            const int up = i - m_columns, left = i - 1;
            const bool similarUp =
                row > 0 && m_mark[up] && Difference(m_current[i], m_current[up]) < threshold;
            const bool similarLeft =
                column > 0 && m_mark[left] && Difference(m_current[i], m_current[left]) < threshold;
            if (similarUp) {
                m_label[i] = m_label[up];
                if (similarLeft) {
                    // When both neighbours fit, the left set's root is pointed at the up set's
                    // root, merging the two sets.
                    const int root = Root(m_label[up]);
                    m_label[Root(m_label[left])] = root;
                    m_label[i] = m_label[up] = m_label[left] = root;
                }
            } else if (similarLeft) {
                m_label[i] = m_label[left];
            } else {
                m_label[i] = i;
            }
        }
    }
    BuildComponents();

    const int area = frame.width * frame.height;
    long long cellsMoved = 0;
    for (int k = 0; k < m_componentCount; ++k)
        cellsMoved += m_components[k].count;
    // e.g. 20 counted cells of 13 px in 640 x 480 give 20 * 400 * 169 / 307200 = 4.
    m_level = static_cast<int>(std::min<long long>(100, cellsMoved * 400 * m_cellSize * m_cellSize / area));

    if (m_componentCount == 0) {
        m_phase = -3;
        m_moverCount = 0;
        return -3;
    }

    const int sensitivity = TrackInternal::Sensitivity(parameters);
    if (m_phase == -3) {
        // e.g. sensitivity 40 gives r = 300 / 60 = 5 on each channel.
        const int r = 300 / (sensitivity + 20);
        const int radius = PackHsv(r, r, r);
        m_moverCount = 0;
        for (int k = 0; k < m_componentCount; ++k) {
            const Component& c = m_components[k];
            TrackCommandBlock b;
            b.command = TRACK;
            b.objectId = 1;
            b.camera = parameters.RIGHT_MONITOR_ID;
            b.key = Key(b.objectId, TRACK, b.camera, parameters.LEFT_MONITOR_ID);
            b.centreX = c.column * m_cellSize;
            b.centreY = c.row * m_cellSize;
            b.x1 = c.columnMin * m_cellSize;
            b.y1 = c.rowMin * m_cellSize;
            b.x2 = c.columnMax * m_cellSize;
            b.y2 = c.rowMax * m_cellSize;
            const TrackHsv hsv = HsvOfBytes(c.mean0, c.mean1, c.mean2);
            b.colour = b.initialColour = PackHsv(hsv.h, hsv.s, hsv.v);
            b.radius = b.initialRadius = radius;
            // Up to three searches per component: after the first success the seed colour and
            // radius become the search's statistics, and a failed search or empty statistics ends
            // refining.
            for (int attempt = 0; attempt < kColourRefinements; ++attempt) {
                search.Load(b);
                if (!search.Search(frame, parameters, false))
                    break;
                search.StoreInto(b);
                if (search.StatisticsEmpty())
                    break;
                if (attempt == 0) {
                    b.colour = b.initialColour = search.StatisticsColour();
                    b.radius = b.initialRadius = search.StatisticsRadius();
                }
            }
            if (!search.StatisticsEmpty() && m_moverCount < kMaxComponents) {
                b.startX = b.centreX;
                b.startY = b.centreY;
                b.result = 1;
                m_movers[m_moverCount++] = b;
            }
        }
        m_phase = 1;
        // The seeding pass returns -2 when the changed area exceeds the sensitivity, otherwise -3,
        // and never 1.
        return m_level > sensitivity ? -2 : -3;
    }

    bool found = false;
    // Level becomes the squared travel from the start point as a share of the frame, e.g. 40 px in
    // 640 x 480 gives 1600 * 400 / 307200 = 2.
    for (int k = 0; k < m_moverCount; ++k) {
        TrackCommandBlock& b = m_movers[k];
        search.Load(b);
        if (!search.Search(frame, parameters, false))
            continue;
        found = true;
        search.StoreInto(b);
        const long long dx = b.startX - b.centreX, dy = b.startY - b.centreY;
        m_level = static_cast<int>(std::min<long long>(100, (dx * dx + dy * dy) * 400 / area));
        if (m_level > sensitivity) {
            b.result = 2;
            m_result = b;
            m_result.updateTime = static_cast<std::int32_t>(now);
            const bool left = b.camera == parameters.LEFT_MONITOR_ID;
            (left ? parameters.Hcenter_L : parameters.Hcenter_R) = PackedHue(b.colour);
            (left ? parameters.Scenter_L : parameters.Scenter_R) = PackedSaturation(b.colour);
            (left ? parameters.Vcenter_L : parameters.Vcenter_R) = PackedValue(b.colour);
            return 1;
        }
    }
    // Following continues while any mover was found; when none is found, the detector goes back to
    // looking.
    if (found)
        return -3;
    m_moverCount = 0;
    m_phase = -3;
    return -3;
}
