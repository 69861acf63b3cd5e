#pragma once
// The picture of the snapshot being dragged: only that snapshot, drawn into a small picture of its
// own, with the mosaic under it showing through every other pixel (a half-transparent overlay). Its
// size is fixed when the drag begins.

#include "head/PanoramaMosaic.h"
#include "head/PanoramaSnapshot.h"

#include <vector>

class CPanoramaSphere;

class CPanoramaDragPicture {
public:
    // Sizes the picture for the snapshot's box: trunc(max x - min x + 5) rounded up to a multiple of
    // 4, by trunc(max y - min y + 5). Drops the picture drawn so far.
    void SizeFor(const PanoramaSnapshot& snapshot);

    // Draws the snapshot (its points projected already) when its box lies inside the mosaic: a new
    // black picture, the snapshot's pixels, then the overlay. Its place, in the mosaic's top-down
    // display coordinates: left = trunc(min x + 1) + Ws / 2, top = H / 2 + d - trunc(d + max y + 1).
    // False (nothing drawn, the old picture and place kept) when the box is not inside. Pixels
    // outside the picture are counted in errors and skipped. Throws std::bad_alloc when the picture
    // cannot be made.
    bool Redraw(const PanoramaSnapshot& snapshot, const CPanoramaSphere& sphere,
                const CPanoramaMosaic& mosaic, int displayOffset, PanoramaIndexErrors& errors);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Left() const { return m_left; }
    int Top() const { return m_top; }
    // Bottom-up rows of Width() pixels; empty until drawn.
    const std::vector<BYTE>& Pixels() const { return m_pixels; }
    bool Drawn() const { return !m_pixels.empty(); }

private:
    std::vector<BYTE> m_pixels;
    int m_width = 0;
    int m_height = 0;
    int m_left = 0;
    int m_top = 0;
};
