#pragma once
// The tracker's motion detector: the picture sampled on a coarse grid (one pixel per cell, at most
// 49 x 39 cells), each cell compared with a slowly following background and with a reference taken
// when the detector became ready; changed cells joined into components of ten cells or more; the
// movers then followed by their colour, and the first that travels far enough handed to the
// colour tracker. The detector restarts after a head move, a change of frame size or field of view,
// or a pause of more than 300 ms, and sees nothing for the first second after a restart.
// Fixed-size tables, integer arithmetic, no allocation.

#include "head/ColourSearch.h"
#include "head/TrackBlocks.h"
#include "head/TrackFrame.h"

#include <cstdint>

struct MotionGridInfo {
    int cellSize = 0;
    int columns = 0;
    int rows = 0;
};

class CMotionDetector {
public:
    // What the head engine said before the frame pass (asked outside the tracker's lock).
    struct HeadSample {
        bool asked = false;            // the frame pass asked (an analysis was due)
        bool answered = false;         // the head gave its position
        int position[5] = {};          // left pan, left tilt, right pan, right tilt, head pan (head units)
        float degreesPerImage[2] = {}; // the two horizontal values
    };

    static constexpr int kMaxCells = 2000;
    static constexpr int kMaxComponents = 200;
    static constexpr int kMinComponentCells = 10;

    bool AnalysisDue(std::uint32_t now) const;
    // One analysis (grid sampling and detector run): -3 nothing, -2 too much changed, 1 a mover
    // travelled far enough (then Mover() holds it).
    int Analyse(const TrackFrame& frame, TrackParameterBlock& parameters, CColourSearch& search,
                std::uint32_t now, const HeadSample& head);
    const TrackCommandBlock& Mover() const { return m_result; }

    int Level() const { return m_level; }
    int& Peak() { return m_peak; }
    MotionGridInfo Grid() const { return {m_cellSize, m_columns, m_rows}; }

private:
    static int CellSizeFor(int width, int height);
    static int Difference(const BYTE* a, const BYTE* b);
    void Sample(const TrackFrame& frame, const TrackParameterBlock& parameters);
    int Run(const TrackFrame& frame, TrackParameterBlock& parameters, CColourSearch& search,
            std::uint32_t now, const HeadSample& head);
    int Detect(const TrackFrame& frame, TrackParameterBlock& parameters, CColourSearch& search,
               std::uint32_t now);
    int Root(int cell) const;
    void BuildComponents();

    struct Component {
        int count = 0;
        int column = 0, row = 0; // sums, then means
        int root = 0;
        int mean0 = 0, mean1 = 0, mean2 = 0;
        int columnMin = 0, rowMin = 0, columnMax = 0, rowMax = 0;
        int zero1 = 0, zero2 = 0;
    };

    int m_cellSize = 0;
    int m_columns = 0;
    int m_rows = 0;
    BYTE m_current[kMaxCells][3] = {};
    BYTE m_background[kMaxCells][3] = {};
    BYTE m_reference[kMaxCells][3] = {};
    int m_mark[kMaxCells] = {}; // change mark, and the size counter of a root
    int m_label[kMaxCells] = {};
    int m_componentOf[kMaxCells] = {};
    Component m_components[kMaxComponents];
    int m_componentCount = 0;
    TrackCommandBlock m_movers[kMaxComponents];
    int m_moverCount = 0;
    TrackCommandBlock m_result;
    int m_phase = -3; // -3 looking for motion, 1 following movers
    bool m_ready = false;
    std::uint32_t m_restartTime = 0;
    std::uint32_t m_lastAnalysis = 0;
    int m_headPosition[5] = {};
    float m_degreesPerImage[2] = {};
    int m_level = 0;
    int m_peak = 0;
    int m_threshold = 0;
};
