/*
 * Doubles a 3-byte-per-pixel picture in both directions. At reads and Put writes a pixel at a row,
 * column and row stride. Diff sums the channel differences between two pixels, and Mean averages
 * two or three pixels with integer division. DoubleImage fills the output cells of each source 2x2
 * block in row order, so later blocks can read diagonal pixels already written.
 */
#include "player/DoubleImage.h"

#include <cstdlib>
#include <cstring>

namespace {

struct Pixel {
    int c[3];
};

Pixel At(const BYTE* image, int stride, int row, int column) {
    // The offset is computed in size_t, so large pictures do not overflow int.
    const BYTE* p = image + static_cast<std::size_t>(row) * stride + static_cast<std::size_t>(column) * 3;
    return Pixel{{p[0], p[1], p[2]}};
}

void Put(BYTE* image, int stride, int row, int column, const Pixel& v) {
    BYTE* p = image + static_cast<std::size_t>(row) * stride + static_cast<std::size_t>(column) * 3;
    for (int k = 0; k < 3; ++k)
        p[k] = static_cast<BYTE>(v.c[k]);
}

int Diff(const Pixel& a, const Pixel& b) {
    return std::abs(a.c[0] - b.c[0]) + std::abs(a.c[1] - b.c[1]) + std::abs(a.c[2] - b.c[2]);
}

Pixel Mean(const Pixel& a, const Pixel& b) {
    return Pixel{{(a.c[0] + b.c[0]) / 2, (a.c[1] + b.c[1]) / 2, (a.c[2] + b.c[2]) / 2}};
}

Pixel Mean(const Pixel& a, const Pixel& b, const Pixel& c) {
    return Pixel{
        {(a.c[0] + b.c[0] + c.c[0]) / 3, (a.c[1] + b.c[1] + c.c[1]) / 3, (a.c[2] + b.c[2] + c.c[2]) / 3}};
}

} // namespace

void DoubleImage(const BYTE* source, int w, int h, BYTE* out) {
    if (!source || !out || w <= 0 || h <= 0)
        return;
    // Rows are packed with no padding: source stride 3w bytes, output stride 6w.
    const int in = w * 3;
    const int os = 2 * w * 3;
    if (w < 3 || h < 3) {
        // For w = 2, h = 2 the output is 4 x 4, and output (3, 1) copies source (1, 0).
        for (int r = 0; r < 2 * h; ++r)
            for (int c = 0; c < 2 * w; ++c)
                Put(out, os, r, c, At(source, in, r / 2, c / 2));
        return;
    }
    for (int i = 0; i <= h - 2; ++i) {
        for (int j = 0; j <= w - 2; ++j) {
            const Pixel P = At(source, in, i, j), Q = At(source, in, i, j + 1);
            const Pixel R = At(source, in, i + 1, j), S = At(source, in, i + 1, j + 1);
            Put(out, os, 2 * i, 2 * j, P);
            // The diagonal pair with the smaller difference is averaged; on a tie, P and S are
            // used.
            const Pixel X = Diff(Q, R) < Diff(P, S) ? Mean(Q, R) : Mean(P, S);
            Put(out, os, 2 * i + 1, 2 * j + 1, X);
            Pixel Y;
            if (j == 0) {
                Y = Mean(P, R, X);
            } else {
                const Pixel left = At(out, os, 2 * i + 1, 2 * j - 1);
                Y = Diff(left, X) < Diff(P, R) ? Mean(left, X) : Mean(P, R);
            }
            Put(out, os, 2 * i + 1, 2 * j, Y);
            Pixel Z;
            if (i == 0) {
                Z = Mean(P, Q, X);
            } else {
                const Pixel above = At(out, os, 2 * i - 1, 2 * j + 1);
                Z = Diff(above, X) < Diff(P, Q) ? Mean(above, X) : Mean(P, Q);
            }
            Put(out, os, 2 * i, 2 * j + 1, Z);
            // Only the last block in a row or column writes output column 2w - 2 or row 2h - 2.
            if (j == w - 2) {
                Put(out, os, 2 * i, 2 * j + 2, Q);
                Put(out, os, 2 * i + 1, 2 * j + 2, Mean(S, Q, X));
            }
            if (i == h - 2) {
                Put(out, os, 2 * i + 2, 2 * j, R);
                Put(out, os, 2 * i + 2, 2 * j + 1, Mean(R, S, X));
            }
        }
    }
    const Pixel last = At(source, in, h - 1, w - 1);
    // Set before the copies below, so the copied last column and row include it.
    Put(out, os, 2 * h - 2, 2 * w - 2, last);
    for (int r = 0; r < 2 * h; ++r)
        Put(out, os, r, 2 * w - 1, At(out, os, r, 2 * w - 2));
    std::memcpy(out + static_cast<std::size_t>(2 * h - 1) * os,
                out + static_cast<std::size_t>(2 * h - 2) * os, static_cast<std::size_t>(os));
    Put(out, os, 2 * h - 1, 2 * w - 1, last);
}
