#pragma once
// The tracker's colour search for one object: from its last centre, rings of probes look for a seed
// pixel of the object's colour, then a region grows from the seed along 16 directions and gives the
// new centre and rectangle. It also keeps the statistics of the last grown region and why the probes
// of the last seed search were refused. Fixed-size state, no allocation.
//
// Hue is an angle: the box test, the similarity of neighbouring probes and the region statistics
// take each hue as h - 360, h or h + 360, whichever lies nearest the box's centre, so a box around 0
// takes the reds on both sides of it.

#include "head/TrackBlocks.h"
#include "head/TrackColour.h"
#include "head/TrackOverlay.h"

class CColourSearch {
public:
    // The search record: what one search reads and writes.
    struct Record {
        std::int32_t camera = 0;
        std::int32_t centreX = 0, centreY = 0;
        std::int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        std::int32_t auxX = 0, auxY = 0;
        std::int32_t colour = 0, radius = 0;
        std::int32_t initialColour = 0, initialRadius = 0;
    };

    void Load(const TrackCommandBlock& block);
    // Centre, auxiliary point, colour, radius and rectangle back into the block.
    void StoreInto(TrackCommandBlock& block) const;

    // One search in the frame. With draw set, the rectangle found, or the hints when nothing was
    // found, go into the frame.
    bool Search(const TrackFrame& frame, const TrackParameterBlock& parameters, bool draw);

    // The seed search's return: ring radius + FIND_STEP, 0 without a seed.
    int SeedResult() const { return m_seedResult; }
    bool StatisticsEmpty() const { return m_statHMax == kEmptyMax; }
    // Midpoints and half-ranges of the region statistics, packed (hue back in 0..359).
    std::int32_t StatisticsColour() const;
    std::int32_t StatisticsRadius() const;
    const ColourRejections& Rejections() const { return m_rejections; }
    const Record& Current() const { return m_record; }

private:
    static constexpr int kEmptyMax = -1000; // below every hue, even one taken as h - 360

    struct Box {
        int left, top, right, bottom; // top is the smaller y
    };

    int SeedSearch(const TrackFrame& frame, const TrackParameterBlock& parameters);
    bool Grow(const TrackFrame& frame, const TrackParameterBlock& parameters);
    // The probe test: the pixel's HSV, else the neighbourhood mean's; hsv gets the last one computed.
    bool Probe(const TrackFrame& frame, int x, int y, int nbdRadius, TrackHsv& hsv);
    bool InBox(const TrackHsv& hsv) const;
    bool Similar(const TrackHsv& hsv) const;
    void Widen(const TrackHsv& hsv);
    static void Extend(Box& box, int x, int y);

    Record m_record;
    int m_hMin = 0, m_hMax = 0, m_sMin = 0, m_sMax = 0, m_vMin = 0, m_vMax = 0; // the colour box
    int m_hueCentre = 0;
    int m_seedX = 0, m_seedY = 0, m_seedResult = 0;
    // Region statistics of the last grow.
    int m_statHMin = 1000, m_statHMax = kEmptyMax;
    int m_statSMin = 1000, m_statSMax = -1, m_statVMin = 1000, m_statVMax = -1;
    Box m_firstMiss{}, m_outer{};
    bool m_havePrevious = false;
    TrackHsv m_previous;
    ColourRejections m_rejections;
};
