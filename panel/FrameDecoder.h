#pragma once
// A remote cell's frame decoder, run on the cell's worker. libjpeg-turbo decodes the camera's JPEG
// straight into the painter's pixel format at the smallest of its fast scales (1/8, 1/4, 1/2) that
// covers the place the frame is drawn in or falls short of it by at most 2 % a side (else whole),
// and the result is scaled into that place as the cell's painter scales a picture, so the GUI thread
// only copies it to the screen.
//
// What a host's header claims decides the memory a decode takes, so it is bounded before anything
// is allocated: a frame wider or higher than a camera captures (kMaxFrameSide) is no picture, and so
// is one that has no place at all. Any other decodes at most at the larger of 1/8 of the largest
// frame (1024 a side, 4 MB: the smallest scale of the largest frame, for a place of any size) and
// kMaxDecodeTimesPlace times its place a side; the scale chosen for a place never exceeds that.
//
// libjpeg decodes a progressive frame, or one whose scans are not a single scan of all its
// components, by holding the coefficients of the whole frame first (2 bytes each, 64 a block, every
// component) at any output scale: 384 MiB for an 8192 x 8192 frame at full colour, whatever its
// place. The frame header and the scans are read before either decoder sees the data, and such a
// frame is no picture when those coefficients pass kMaxHeldCoefficientBytes (a camera's 1920 x 1080
// progressive frame holds 6 MB). So a cell's decode holds at most 32 MiB of coefficients beside its
// picture (4 bytes a pixel at the decoded size: 4 MiB at 1024 a side) and that picture scaled into
// its place; a single-scan frame only a row of blocks.
//
// Each scan costs a pass over the blocks of its components even when it holds no coded data (with a
// restart due after each block, up to about 30 ns a block with Huffman coding and 95 ns with
// arithmetic coding, where an empty refinement scan decides every coefficient of a block), so a
// frame of more than kMaxScans scans, of any kind, is no picture either, nor is one whose scans
// times its blocks (arithmetic-coded ones counted kArithmeticBlockCost times) pass kMaxScannedBlocks.
// The most a frame within the bounds was seen to cost (optimised build, one core): 0.35 to 0.46 s a
// decode, for 32 Huffman-coded or 8 arithmetic-coded scans of a 4096 x 4096 grey frame (about 0.15 s
// of it that frame's cost with a single scan). A camera's progressive frame has about 10 scans; a
// 1920 x 1080 one (4:2:0) may have 171, or 42 arithmetic coded. The markers are read as libjpeg reads
// them: a segment's length after every marker from 0xC0 on but a restart marker, none after one below
// (where a restart is due libjpeg passes over such a marker to the next one, a scan's header among
// them), and a scan whose header the data cuts counts (libjpeg completes it with the end marker it
// makes up), so no scan hides from the count. libjpeg-turbo stops at the scan limit besides; what it
// gives up on is no picture, and only a frame it does not convert (CMYK, YCCK) or whose header it
// does not take goes on to Qt's reader, which has no scan limit. A frame it decodes with a warning
// shows as far as it decoded when every row was written (data ending early, a damaged stretch); one
// it gave up on after a warning, which libjpeg-turbo reports as a warning too, is no picture.

#include <QImage>
#include <QSize>

class CFrameDecoder {
public:
    CFrameDecoder();
    ~CFrameDecoder();
    CFrameDecoder(const CFrameDecoder&) = delete;
    CFrameDecoder& operator=(const CFrameDecoder&) = delete;

    // The JPEG's own size into frameSize and its picture at the size of its place in area (the
    // cell's video area) into image. False (image null, frameSize invalid) when the data is no
    // picture or one beyond the bounds above; a picture whose data ends early or is damaged in part
    // is kept as far as it decodes. An image passed in that nobody else holds and that has the size
    // and format needed is written into instead of a new one.
    bool Decode(const char* data, int length, const QSize& area, QImage& image, QSize& frameSize);
    // Whether the last Decode that gave no picture refused one beyond the bounds below (a frame too
    // large, or of too many scans, for its place), rather than bytes that hold no picture.
    bool BeyondBounds() const { return m_beyondBounds; }

    // Where a frame of this size is drawn in area: the largest size of its aspect that fits.
    static QSize Fitted(const QSize& frame, const QSize& area);
    // The numerator of the N/8 scale decoded for a frame drawn at the fitted size: 1, 2, 4 or 8,
    // the smallest that covers the fitted size or falls short of it by at most kStretchPercent of
    // each side.
    static int ScaleEighths(const QSize& frame, const QSize& fitted);
    static constexpr int kStretchPercent = 2;
    // The largest side of a frame a camera sends: the capture library (and its synthetic camera)
    // takes no size above 8192 pixels a side.
    static constexpr int kMaxFrameSide = 8192;
    // A decode larger than 1/8 of the largest frame is at most this many times its place a side.
    static constexpr int kMaxDecodeTimesPlace = 4;
    // A frame of this size decoded at that size for its place stays within the bounds.
    static bool WithinBounds(const QSize& frame, const QSize& decoded, const QSize& place);
    // The most a frame may make libjpeg hold of its coefficients before it decodes a row.
    static constexpr long long kMaxHeldCoefficientBytes = 32LL << 20;
    // The most scans a frame may have, counted as libjpeg reads them (libjpeg-turbo's own limit,
    // TJFLAG_LIMITSCANS, which Qt's reader does not have).
    static constexpr int kMaxScans = 500;
    // The most blocks all the scans of a frame may pass over together, each scan counted as a pass
    // over all the frame's blocks: 32 scans of the largest frame the coefficient bound lets through.
    static constexpr long long kMaxScannedBlocks = 8LL << 20;
    // How many blocks an arithmetic-coded block counts for there: a scan of such blocks costs up to
    // three times what one of Huffman-coded blocks does.
    static constexpr int kArithmeticBlockCost = 4;

private:
    enum class Outcome { Decoded, NoPicture, BeyondBounds, Unconverted };
    // What libjpeg holds of the frame's coefficients before it decodes a row, read from its markers:
    // 0 for a frame of one scan of all its components; -1 when the bytes hold no frame header and
    // scan libjpeg would read. The number of scans into scans (at least as many as libjpeg reads),
    // and the frame's blocks of all its components into blocks, each counted kArithmeticBlockCost
    // times when they are arithmetic coded.
    static long long HeldCoefficientBytes(const unsigned char* data, unsigned long length, int& scans,
                                          long long& blocks);
    // libjpeg-turbo's decode at the scale for the picture's place into decoded (given or the kept
    // one reused where they fit): BeyondBounds beyond the bounds, NoPicture where it gives up or the
    // picture has no place, Unconverted when it does not take the header or convert the colours
    // (CMYK, YCCK).
    Outcome DecodeScaled(const unsigned char* bytes, unsigned long size, const QSize& area, QImage& given,
                         QImage& decoded, QSize& frameSize, QSize& fitted);
    // Qt's reader, for what libjpeg-turbo cannot convert (a CMYK picture): whole, or straight at its
    // place where the whole picture is beyond the bounds. Null when it is no picture or too large.
    static QImage ReadByQt(const char* data, int length, const QSize& area, QSize& frameSize, QSize& fitted);

    void* m_handle = nullptr; // tjhandle, kept for the worker's life
    QImage m_scaled;          // the decode before it is scaled into its place, kept for the next frame
    bool m_beyondBounds = false;
};
