#pragma once
// A remote cell's frame decoder, run on the cell's worker. libjpeg-turbo decodes the camera's JPEG
// straight into the painter's pixel format at the smallest of its fast scales (1/8, 1/4, 1/2) that
// covers the place the frame is drawn in or falls short of it by at most 2 % a side (else whole),
// and the result is scaled into that place as the cell's painter scales a picture, so the GUI thread
// only copies it to the screen.

#include <QImage>
#include <QSize>

class CFrameDecoder {
public:
    CFrameDecoder();
    ~CFrameDecoder();
    CFrameDecoder(const CFrameDecoder&) = delete;
    CFrameDecoder& operator=(const CFrameDecoder&) = delete;

    // The JPEG's own size into frameSize and its picture at the size of its place in area (the
    // cell's video area; the frame's own size when area is empty) into image. False (image null,
    // frameSize invalid) when the data is no picture; a picture whose data ends early or is damaged
    // in part is kept as far as it decodes. An image passed in that nobody else holds and that has
    // the size and format needed is written into instead of a new one.
    bool Decode(const char* data, int length, const QSize& area, QImage& image, QSize& frameSize);

    // Where a frame of this size is drawn in area: the largest size of its aspect that fits.
    static QSize Fitted(const QSize& frame, const QSize& area);
    // The numerator of the N/8 scale decoded for a frame drawn at the fitted size: 1, 2, 4 or 8,
    // the smallest that covers the fitted size or falls short of it by at most kStretchPercent of
    // each side.
    static int ScaleEighths(const QSize& frame, const QSize& fitted);
    static constexpr int kStretchPercent = 2;

private:
    // libjpeg-turbo's decode at the scale for the picture's place into decoded (given or the kept
    // one reused where they fit); false when the data is no JPEG it decodes.
    bool DecodeScaled(const unsigned char* bytes, unsigned long size, const QSize& area, QImage& given,
                      QImage& decoded, QSize& frameSize, QSize& fitted);

    void* m_handle = nullptr; // tjhandle, kept for the worker's life
    QImage m_scaled;          // the decode before it is scaled into its place, kept for the next frame
};
