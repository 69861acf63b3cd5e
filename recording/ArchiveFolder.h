#pragma once
// How an archive hour folder is read, once for every reader: the camera's archive (CImageArchive)
// and the player's reader (CArchiveReader) both find the data file, count records and cut frames
// here, so the two never disagree about which bytes a frame is.
//
// Layout: "index.idx" holds 7-byte records (byte 0: kind << 5 | hour; bytes 1-2: second within the
// hour; bytes 3-6: the frame's signed start offset; little-endian), (length + 1) / 7 of them; the
// data file holds the JPEG frames back to back. Records end at the first end record (kind 7), and so
// does the data: at the end record's offset.
//
// A frame runs from its record's offset to the next record's offset as the index holds it now (a
// growing folder's records arrive after their frames), else to the end of its JPEG, else to the end
// of the data file. A frame that is negative, runs backwards, past the data file, or longer than
// kMaxFrameBytes, or whose record is torn, is not read.

#include "platform/SharedFile.h"
#include "platform/WinTypes.h"

#include <cstdint>
#include <string>

namespace archive {

inline constexpr int kRecordSize = 7;
inline constexpr int kEndKind = 7;
// The longest frame any reader takes: what the archived-frame route can carry.
inline constexpr std::int64_t kMaxFrameBytes = 8323072;
// The most records a folder holds: an hour of frames at the fastest rate, and its end record.
inline constexpr std::int64_t kMaxRecords = 2592001;

// Why a frame was not read.
enum class FrameFault { None, NoRecord, TornRecord, Negative, Backwards, PastFile, TooLong, Unreadable };
const char* FaultText(FrameFault fault);

std::int32_t OffsetOf(const BYTE* record);
// "HHMMSS" of a record's first three bytes (minutes beyond 99 keep their last two digits).
std::string TimeOfRecord(const BYTE* record);
// Length of the JPEG at the start of bytes (through its end-of-image marker); 0 when none ends
// within them.
std::int64_t JpegLength(const BYTE* bytes, std::int64_t n);
// A data file's name: it ends in ".image" exactly and has a base name.
bool IsDataFileName(const std::string& name);
// The folder's data file: the first such name in name order (two writers may each have left one);
// empty when there is none. folderPath ends with a separator.
std::string FindDataFile(const std::string& folderPath);

// Reads record i whole; false when the index does not hold all of it.
bool ReadRecord(platform::CSharedFile& index, std::int64_t i, BYTE record[kRecordSize]);

// "HHMMSS" of record i, read from its first three bytes (a torn record still has its time); empty
// when the index does not hold them.
std::string ReadTime(platform::CSharedFile& index, std::int64_t i);

// The bytes of the frame of record i: start and end in the data file, or the fault. limit is the
// number of records the caller counts (end records excluded); a record past it is no frame.
FrameFault FrameBounds(platform::CSharedFile& index, platform::CSharedFile& data, std::int64_t i,
                       std::int64_t limit, std::int64_t& start, std::int64_t& end);

// Reads the frame of record i into buffer (capacity bytes; a frame that does not fit is TooLong) and
// answers its length, up to its end-of-image marker when it has one; 0 and the fault when not read.
std::int64_t ReadFrame(platform::CSharedFile& index, platform::CSharedFile& data, std::int64_t i,
                       std::int64_t limit, BYTE* buffer, std::int64_t capacity, FrameFault& fault);

} // namespace archive
