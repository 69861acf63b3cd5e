#include "recording/ArchiveFolder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace archive {

const char* FaultText(FrameFault fault) {
    switch (fault) {
    case FrameFault::None:
        return "read";
    case FrameFault::NoRecord:
        return "no record";
    case FrameFault::TornRecord:
        return "torn record";
    case FrameFault::Negative:
        return "negative offset";
    case FrameFault::Backwards:
        return "offsets run backwards";
    case FrameFault::PastFile:
        return "runs past the data file";
    case FrameFault::TooLong:
        return "longer than a frame may be";
    case FrameFault::Unreadable:
        return "cannot be read";
    }
    return "";
}

std::int32_t OffsetOf(const BYTE* record) {
    const std::uint32_t v =
        static_cast<std::uint32_t>(record[3]) | static_cast<std::uint32_t>(record[4]) << 8 |
        static_cast<std::uint32_t>(record[5]) << 16 | static_cast<std::uint32_t>(record[6]) << 24;
    return static_cast<std::int32_t>(v);
}

std::string TimeOfRecord(const BYTE* record) {
    const int seconds = record[1] | record[2] << 8;
    char text[16];
    std::snprintf(text, sizeof text, "%02d%02d%02d", record[0] & 0x1F, seconds / 60 % 100, seconds % 60);
    return text;
}

// Length of the JPEG at the start of bytes (through its end-of-image marker); 0 when none ends
// within them. Walks the marker segments to the scan, then the entropy-coded data.
std::int64_t JpegLength(const BYTE* bytes, std::int64_t n) {
    if (n < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return 0;
    std::int64_t p = 2;
    for (;;) {
        while (p + 1 < n && bytes[p] == 0xFF && bytes[p + 1] == 0xFF)
            ++p;
        if (p + 1 >= n || bytes[p] != 0xFF)
            return 0;
        const BYTE marker = bytes[p + 1];
        // The end marker has no length field: it is seen before two more bytes are asked for.
        if (marker == 0xD9)
            return p + 2;
        if (p + 3 >= n)
            return 0;
        const std::int64_t segment = static_cast<std::int64_t>(bytes[p + 2]) << 8 | bytes[p + 3];
        if (segment < 2)
            return 0;
        p += 2 + segment;
        if (marker != 0xDA)
            continue;
        // Entropy-coded data: a marker is FF followed by neither 00, a restart code nor FF.
        for (;;) {
            if (p >= n)
                return 0;
            const void* ff = std::memchr(bytes + p, 0xFF, static_cast<std::size_t>(n - p));
            if (!ff)
                return 0;
            p = static_cast<const BYTE*>(ff) - bytes;
            if (p + 1 >= n)
                return 0;
            const BYTE next = bytes[p + 1];
            if (next != 0x00 && !(next >= 0xD0 && next <= 0xD7) && next != 0xFF)
                break;
            ++p;
        }
    }
}

bool IsDataFileName(const std::string& name) {
    static const char suffix[] = ".image";
    const std::size_t n = sizeof suffix - 1;
    return name.size() > n && name.compare(name.size() - n, n, suffix) == 0;
}

std::string FindDataFile(const std::string& folderPath) {
    std::string first;
    std::error_code ec;
    if (folderPath.empty())
        return first;
    for (std::filesystem::directory_iterator it(folderPath, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (IsDataFileName(name) && (first.empty() || name < first))
            first = name;
    }
    return first;
}

bool ReadRecord(platform::CSharedFile& index, std::int64_t i, BYTE record[kRecordSize]) {
    if (i < 0 || !index.IsOpen())
        return false;
    return index.ReadAt(i * kRecordSize, record, kRecordSize) == kRecordSize;
}

std::string ReadTime(platform::CSharedFile& index, std::int64_t i) {
    BYTE record[3];
    if (i < 0 || !index.IsOpen() || index.ReadAt(i * kRecordSize, record, 3) != 3)
        return {};
    return TimeOfRecord(record);
}

FrameFault FrameBounds(platform::CSharedFile& index, platform::CSharedFile& data, std::int64_t i,
                       std::int64_t limit, std::int64_t& start, std::int64_t& end) {
    start = end = 0;
    if (i < 0 || i >= limit || !index.IsOpen() || !data.IsOpen())
        return FrameFault::NoRecord;
    BYTE record[kRecordSize];
    if (!ReadRecord(index, i, record))
        return FrameFault::TornRecord;
    const std::int64_t fileLength = data.Length();
    if (fileLength < 0)
        return FrameFault::Unreadable;
    start = OffsetOf(record);
    // The next record as the index holds it now: an end record ends the data at its offset, and a
    // growing folder's next frame may already have its record.
    BYTE next[kRecordSize];
    end = ReadRecord(index, i + 1, next) ? OffsetOf(next) : fileLength;
    if (start < 0)
        return FrameFault::Negative;
    if (end <= start)
        return end < 0 ? FrameFault::Negative : FrameFault::Backwards;
    if (end > fileLength)
        return FrameFault::PastFile;
    return FrameFault::None;
}

std::int64_t ReadFrame(platform::CSharedFile& index, platform::CSharedFile& data, std::int64_t i,
                       std::int64_t limit, BYTE* buffer, std::int64_t capacity, FrameFault& fault) {
    std::int64_t start = 0, end = 0;
    fault = FrameFault::NoRecord;
    if (!buffer || capacity <= 0)
        return 0;
    fault = FrameBounds(index, data, i, limit, start, end);
    if (fault != FrameFault::None)
        return 0;
    const std::int64_t want = std::min(end - start, capacity);
    if (data.ReadAt(start, buffer, want) != want) {
        fault = FrameFault::Unreadable;
        return 0;
    }
    // A frame ends at its end marker: what a killed writer left after the last one is no part of it.
    const std::int64_t jpeg = JpegLength(buffer, want);
    if (jpeg > 0)
        return jpeg;
    if (end - start > capacity) {
        fault = FrameFault::TooLong;
        return 0;
    }
    return end - start;
}

} // namespace archive
