#pragma once
// The archive frame of a grab: the capture time stamped at the top left (white on a black outline)
// and the picture encoded as JPEG, quality 75. Needs Qt Gui (fonts), no widgets.

#include "common/Clock.h"
#include "platform/WinTypes.h"

#include <string>
#include <vector>

// "yyyy-mm-dd hh:mm:ss.mmm", then "  -  " and the suffix when there is one.
std::string SurveillanceStampText(const LocalTime& time, const std::string& suffix);
// "%04d%02d%02d_%02d": the hour folder of time.
std::string ArchiveFolderName(const LocalTime& time);
// Stamps a 24-bit bottom-up frame (BGR, rows padded to 4 bytes) and encodes it; empty when the frame
// is not one or encoding fails. points: the font size (9, or 7 on narrow frames). The frame is only
// read: the stamp is drawn on a copy of its top rows, and each thread keeps those working buffers
// from one call to the next.
std::vector<BYTE> StampAndEncodeFrame(const BITMAPINFOHEADER& header, const BYTE* pixels, std::size_t bytes,
                                      const std::string& stamp, int points);
