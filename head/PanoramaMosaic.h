#pragma once
// The panorama's mosaic: the projected snapshots blended into one picture centred on the head's zero
// position, each frame pixel weighted by its border weight, holes filled from their neighbours; or,
// while a slider moves, the corner preview in its place. Rows are bottom-up, Ws pixels long (the
// padded width W rounded up to a multiple of 4), so the picture is drawn straight from its buffer.
// New pictures start black, which is the key colour: a pixel nothing reached.

#include "head/PanoramaSnapshot.h"

#include <cstdint>
#include <string>
#include <vector>

class CPanoramaSphere;

// Pixels that fell outside their target picture: how many, and the message for the first.
struct PanoramaIndexErrors {
    long count = 0;
    std::string first;

    void Add(long index, long size, int u, int v);
};

enum class PanoramaCompose { Add, Remove };

class CPanoramaMosaic {
public:
    static constexpr BYTE kKey[3] = {0, 0, 0};

    // A new mosaic of width x height pixels (both positive): black, every accumulated weight 0.
    // Throws std::bad_alloc when it cannot be made; the picture held so far then stays.
    void Create(int width, int height);
    // A new preview picture of width x height pixels in place of the mosaic; the weights stay as
    // they are and no longer match the picture until the next Create.
    void CreatePreview(int width, int height);

    bool Exists() const { return !m_pixels.empty(); }
    bool IsPreview() const { return m_preview; }
    int Width() const { return m_width; }
    int Row() const { return m_row; }
    int Height() const { return m_height; }
    const std::vector<BYTE>& Pixels() const { return m_pixels; }
    const std::vector<std::uint16_t>& Weights() const { return m_weights; }
    // The pixel at (column, bottom-up row), or null outside the picture.
    const BYTE* PixelAt(int column, int row) const;

    // Blends the snapshot's frame into the mosaic, or takes it out again, at u + W / 2, v + H / 2 for
    // a point (u, v). A pixel outside the picture is counted in errors and skipped. Does nothing to a
    // preview, whose weights are not its own.
    void Compose(const PanoramaSnapshot& snapshot, const CPanoramaSphere& sphere, PanoramaCompose mode,
                 PanoramaIndexErrors& errors);
    // Gives each uncovered pixel the colour of the first covered neighbour at distance 1, else 2.
    void FillHoles();
    // The preview's strokes at the snapshot's four corners, in its colour.
    void DrawCornerStrokes(const PanoramaSnapshot& snapshot);

    // The colour a frame pixel is drawn in: its own, or the last one that was not the key colour.
    static const BYTE* DrawColour(const BYTE* pixel, const BYTE*& lastNonKey);

private:
    std::vector<BYTE> m_pixels;
    std::vector<std::uint16_t> m_weights;
    int m_width = 0;
    int m_row = 0;
    int m_height = 0;
    bool m_preview = false;
};
