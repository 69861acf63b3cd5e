#include "recording/ArchiveFiles.h"

#include "recording/ArchiveFolder.h"

#include "common/Clock.h"
#include "platform/MessageBox.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

namespace {

constexpr std::size_t kArchiveKindTableBytes = 1296001;
// Records read at once: any index costs one block of memory.
constexpr std::int64_t kBlockRecords = 9362; // 65534 bytes
constexpr const char* kArchiveNameAlphabet =
    "abcdefgHIJKLMN123OPQRSTuvwxyz456ABCDEFGhijklmn789opqrst0_~UVWXYZ";
// Passes over the index that one continuation may take, each leaving out what it found damaged.
constexpr int kRunPasses = 16;
// What one continuation may read of the index and the data in all, counted in whole pages as the
// system reads them, so that many small reads cost what they really do: a folder whose records are
// crafted to send the check back and forth costs no more than that. Continuing a full folder in
// order reads 18 MB of index; one out of order twice that.
constexpr std::int64_t kPageBytes = 4096;
constexpr std::int64_t kBindReadBytes = std::int64_t(256) << 20;
// How far below the last record's start a link may vouch for the run's end: stale records lie inside
// one frame, and a link longer than a frame never meets.
constexpr std::int64_t kRunEndSpan = 2 * archive::kMaxFrameBytes;

} // namespace

CArchiveFiles::CArchiveFiles() : m_kinds(kArchiveKindTableBytes, 0xFF) {}

CArchiveFiles::~CArchiveFiles() {
    CloseIndex();
    CloseData();
}

void CArchiveFiles::SetRoot(const std::string& root) {
    m_root = root.substr(0, 256);
    if (!m_root.empty() && m_root.back() != '/')
        m_root += '/';
    m_folderSeen = false;
    if (!m_folderName.empty())
        m_folderPath = m_root + m_folderName + "/";
}

std::string CArchiveFiles::GetRoot() const {
    return m_root;
}

void CArchiveFiles::SetFolder(const std::string& name) {
    m_folderName = name.substr(0, 11);
    if (!m_root.empty())
        m_folderPath = m_root + m_folderName + "/";
}

std::string CArchiveFiles::GetFolderPath() const {
    return m_folderPath;
}

std::string CArchiveFiles::GetFolderName() const {
    return m_folderName;
}

std::string CArchiveFiles::GetDataName() const {
    return m_dataName;
}

BOOL CArchiveFiles::IsFolder(const std::string& name) const {
    return !m_folderName.empty() && name.substr(0, 11) == m_folderName ? TRUE : FALSE;
}

BOOL CArchiveFiles::FolderExists() {
    if (m_folderSeen)
        return TRUE;
    std::error_code ec;
    if (m_folderPath.empty() || !std::filesystem::is_directory(m_folderPath, ec))
        return FALSE;
    m_folderSeen =
        std::filesystem::directory_iterator(m_folderPath, ec) != std::filesystem::directory_iterator();
    return m_folderSeen ? TRUE : FALSE;
}

BOOL CArchiveFiles::FilesExist() const {
    std::error_code ec;
    if (m_folderPath.empty() || !std::filesystem::is_regular_file(m_folderPath + "index.idx", ec))
        return FALSE;
    return FindDataFile().empty() ? FALSE : TRUE;
}

std::string CArchiveFiles::FindDataFile() const {
    return archive::FindDataFile(m_folderPath);
}

void CArchiveFiles::UseDataFile(const std::string& file) {
    m_dataFile = file;
    m_dataName = file.substr(0, file.size() - 6);
}

void CArchiveFiles::Reset() {
    m_frameCount = 0;
    m_deletedCount = 0;
    m_dataLength = 0;
    m_indexLength = 0;
    std::fill(m_kinds.begin(), m_kinds.end(), BYTE(0xFF));
    CloseData();
    CloseIndex();
}

void CArchiveFiles::NewDataName() {
    // Seeded with the time in seconds: two folders started in one second get one name.
    const LocalTime t = TheClock().NowLocal();
    const std::int64_t days = (static_cast<std::int64_t>(t.year) * 13 + t.month) * 32 + t.day;
    const auto seed = static_cast<std::uint32_t>(days * 86400 + t.hour * 3600 + t.minute * 60 + t.second);
    std::minstd_rand random(seed);
    m_dataName.clear();
    for (int i = 0; i < 6; ++i)
        m_dataName += kArchiveNameAlphabet[random() % 64];
    m_dataFile = m_dataName + ".image";
}

BOOL CArchiveFiles::OpenIndex(int report) {
    CloseIndex();
    if (m_folderName.empty() || m_root.empty())
        return FALSE;
    const std::string path = m_folderPath + "index.idx";
    if (!m_index.Open(path) && report)
        ReportFileError(CauseOfErrno(m_index.LastError()), path);
    return m_index.IsOpen() ? TRUE : FALSE;
}

BOOL CArchiveFiles::OpenData() {
    CloseData();
    if (m_folderName.empty() || m_root.empty() || m_dataFile.empty())
        return FALSE;
    const std::string path = m_folderPath + m_dataFile;
    if (!m_data.Open(path))
        ReportFileError(CauseOfErrno(m_data.LastError()), path);
    return m_data.IsOpen() ? TRUE : FALSE;
}

void CArchiveFiles::CloseIndex() {
    m_index.Close(); // and with it the writer's lock
    m_writing = false;
    m_folderSeen = false;
}

void CArchiveFiles::CloseData() {
    m_data.Close();
    m_folderSeen = false;
}

BOOL CArchiveFiles::Load() {
    if (m_folderName.empty() || m_root.empty())
        return FALSE;
    Reset();
    if (!FilesExist())
        return FALSE;
    UseDataFile(FindDataFile());
    if (!OpenIndex(1))
        return FALSE;
    OpenData();
    ReadRecords(false);
    return TRUE;
}

void CArchiveFiles::ReadRecords(bool pastEndRecords) {
    const std::int64_t indexLength = m_index.Length();
    m_indexLength = indexLength < 0 ? 0 : indexLength;
    // No more records than a folder can hold are read, in blocks of whole records: an index of any
    // length costs one block of memory and at most a full folder's reading.
    const std::int64_t records =
        std::min<std::int64_t>((m_indexLength + 1) / kRecordSize, archive::kMaxRecords);
    std::vector<BYTE> block(static_cast<std::size_t>(kBlockRecords * kRecordSize));
    bool ended = false;
    for (std::int64_t first = 0; first < records && !ended && m_frameCount <= kMaxFrameNumber;
         first += kBlockRecords) {
        const std::int64_t want = std::min(kBlockRecords, records - first) * kRecordSize;
        const std::int64_t got = m_index.ReadAt(first * kRecordSize, block.data(), want);
        if (got <= 0)
            break;
        // A last record that lacks its final bytes still counts (its first byte is there).
        const std::int64_t inBlock = std::min(want / kRecordSize, (got + kRecordSize - 1) / kRecordSize);
        for (std::int64_t j = 0; j < inBlock && m_frameCount <= kMaxFrameNumber; ++j) {
            const BYTE* record = &block[static_cast<std::size_t>(j * kRecordSize)];
            const int kind = record[0] >> 5;
            // The loader stops at an end record; a writer continues after the last record as readers
            // count them, or its frame numbers would not be their records'.
            if (kind == 7 && !pastEndRecords) {
                ended = true;
                if ((j + 1) * kRecordSize <= got)
                    m_dataLength = archive::OffsetOf(record);
                m_indexLength = (first + j) * kRecordSize;
                break;
            }
            SetKind(m_frameCount, kind);
            if (kind == 0)
                ++m_deletedCount;
            ++m_frameCount;
        }
        if (got < want)
            break;
    }
    if (!ended && m_data.IsOpen())
        m_dataLength = m_data.Length();
}

std::int64_t CArchiveFiles::UpdateDataLength() {
    if (m_folderName.empty() || m_root.empty())
        return 0;
    if (!m_data.IsOpen() && !OpenData())
        return 0;
    std::int64_t length = m_data.Length();
    // Only the folder's writer cuts: another may be between a frame's data and its record. A folder
    // that cannot be read through is not cut either.
    m_bindReadsLeft = kBindReadBytes;
    const std::int64_t last =
        LockForWriting() && m_index.IsOpen() && length >= 0 ? LastSoundRecord(length) : kUnread;
    if (last == kUnread || !DropRecordsAfter(last)) {
        m_dataLength = length < 0 ? 0 : length;
        return m_dataLength;
    }
    // Bytes past the end of the last recorded JPEG belong to a frame that never got its record.
    // Without a sound record nothing tells a frame from a stray byte: the data stays, and new frames
    // go after it.
    std::int64_t end = length, lastStart = 0;
    // A reader takes no longer frame: the JPEG ends within that or nothing is cut.
    const std::int64_t jpeg = last >= 0 && RecordStart(last, lastStart) ? JpegEnd(lastStart, length) : 0;
    if (jpeg > 0)
        end = jpeg;
    if (end < length && m_data.Truncate(end))
        length = end;
    m_dataLength = length;
    return m_dataLength;
}

std::int64_t CArchiveFiles::LastSoundRecord(std::int64_t dataLength) {
    // A writer's offsets only grow and each frame starts at or after the previous one's end, so the
    // writer's records are the longest run of sound records that agrees with that; a record outside
    // it is a damaged one, wherever it stands. The run is found from the index alone; the data is read
    // only at the run's end, where records that name no frame of their own (stale records at places
    // inside the last frame, say) would compete with the last whole frame. What is found damaged
    // there is left out, all of it at once, and the run found again.
    std::vector<std::int64_t> damaged;
    Run run;
    for (int pass = 0; pass < kRunPasses; ++pass) {
        if (!LongestRun(dataLength, damaged, run))
            return kUnread;
        if (run.last < 0)
            return -1;
        const std::size_t known = damaged.size();
        const std::int64_t kept = CheckRunEnd(run, dataLength, damaged);
        if (kept == kUnread)
            return kUnread;
        // Nothing left out: the run stands. In an index in order all along, what stays of the run ends
        // at the record kept; elsewhere what was left out may make another run the longest.
        if (damaged.size() == known || (run.parent.empty() && kept >= 0))
            return kept;
        std::sort(damaged.begin() + static_cast<std::ptrdiff_t>(known), damaged.end());
        std::inplace_merge(damaged.begin(), damaged.begin() + static_cast<std::ptrdiff_t>(known),
                           damaged.end());
    }
    return kUnread;
}

std::int64_t CArchiveFiles::Run::Before(std::int64_t record) const {
    if (!parent.empty())
        return parent[static_cast<std::size_t>(record)];
    const auto at = RecentFrom(record);
    return at == recent.end() || at == recent.begin() || at->first != record ? -1 : (at - 1)->first;
}

CArchiveFiles::Run::Recent::const_iterator CArchiveFiles::Run::RecentFrom(std::int64_t record) const {
    return std::lower_bound(recent.begin(), recent.end(), record,
                            [](const auto& kept, std::int64_t r) { return kept.first < r; });
}

bool CArchiveFiles::ForEachCandidate(std::int64_t dataLength, const std::vector<std::int64_t>& damaged,
                                     const std::function<bool(std::int64_t, std::int32_t)>& visit) {
    std::vector<BYTE> block(static_cast<std::size_t>(kBlockRecords * kRecordSize));
    auto skip = damaged.begin();
    for (std::int64_t first = 0; first < m_frameCount; first += kBlockRecords) {
        const std::int64_t want = std::min<std::int64_t>(kBlockRecords, m_frameCount - first) * kRecordSize;
        const std::int64_t got = BindRead(m_index, first * kRecordSize, block.data(), want);
        if (got < 0)
            return false;
        // A torn record, or one past the index's end, takes no part.
        for (std::int64_t j = 0; (j + 1) * kRecordSize <= got; ++j) {
            const std::int64_t i = first + j;
            const BYTE* record = &block[static_cast<std::size_t>(j * kRecordSize)];
            const int kind = record[0] >> 5;
            const std::int32_t offset = archive::OffsetOf(record);
            if (kind < 1 || kind > 5 || offset < 0 || offset >= dataLength)
                continue;
            while (skip != damaged.end() && *skip < i)
                ++skip;
            if (skip != damaged.end() && *skip == i)
                continue;
            if (!visit(i, offset))
                return true;
        }
        if (got < want)
            break;
    }
    return true;
}

bool CArchiveFiles::LongestRun(std::int64_t dataLength, const std::vector<std::int64_t>& damaged, Run& run) {
    run = Run();
    // An index in order all along (the common case) is its own run: only its records within reach of
    // the check of its end are kept.
    bool inOrder = true;
    std::int32_t previous = -1;
    if (!ForEachCandidate(dataLength, damaged, [&](std::int64_t i, std::int32_t offset) {
            if (offset <= previous) {
                inOrder = false;
                return false;
            }
            previous = offset;
            run.recent.emplace_back(static_cast<std::int32_t>(i), offset);
            while (run.recent.front().second < offset - kRunEndSpan)
                run.recent.pop_front();
            return true;
        }))
        return false;
    if (inOrder) {
        run.last = run.recent.empty() ? -1 : run.recent.back().first;
        return true;
    }
    // Patience: ends[k] is the record with the lowest offset that ends a run of k + 1 records
    // (offsets[k] its offset). Of the records that end a longest run the first ends highest: a later
    // one that starts lower points back.
    run = Run();
    run.parent.assign(static_cast<std::size_t>(m_frameCount), -1);
    std::vector<std::int32_t> offsets, ends;
    std::int32_t lastOffset = 0;
    bool unread = false;
    if (!ForEachCandidate(dataLength, damaged, [&](std::int64_t i, std::int32_t offset) {
            std::size_t k = offsets.size();
            if (!offsets.empty() && offset <= offsets.back()) {
                k = static_cast<std::size_t>(std::lower_bound(offsets.begin(), offsets.end(), offset) -
                                             offsets.begin());
                // Out of order: a JPEG must start there.
                const int jpeg = JpegStartsAt(offset);
                if (jpeg < 0) {
                    unread = true;
                    return false;
                }
                if (jpeg == 0)
                    return true;
            }
            const bool longer = k == offsets.size();
            if (longer) {
                offsets.push_back(offset);
                ends.push_back(static_cast<std::int32_t>(i));
            } else {
                offsets[k] = offset; // of equal offsets the latest counts
                ends[k] = static_cast<std::int32_t>(i);
            }
            run.parent[static_cast<std::size_t>(i)] = k > 0 ? ends[k - 1] : -1;
            if (k + 1 < offsets.size())
                return true;
            if (longer || offset == lastOffset) {
                if (longer)
                    run.below = -1;
                run.last = i;
                lastOffset = offset;
            } else if (run.below < 0) {
                run.below = i;
            }
            return true;
        }))
        return false;
    return !unread;
}

std::int64_t CArchiveFiles::CheckRunEnd(const Run& run, std::int64_t dataLength,
                                        std::vector<std::int64_t>& damaged) {
    std::int64_t lastStart = 0;
    if (!RecordStart(run.last, lastStart))
        return kUnread;
    if (run.below >= 0) {
        const std::int64_t bad = DamagedInTie(run, lastStart, dataLength);
        if (bad >= 0)
            damaged.push_back(bad);
        if (bad != -1)
            return bad >= 0 ? -1 : kUnread;
    }
    // Back from the last record, a link at a time, to the last two links in a row whose frames reach
    // the next record's start whole, as a writer leaves them: they vouch for the run up to the record
    // between them. One alone may join pictures inside one frame's header (an empty one and a
    // thumbnail after it). A link that starts further below the last record than a frame and its
    // stale records reach vouches for nothing: the walk ends there, as at the run's first record.
    std::vector<std::pair<std::int64_t, std::int64_t>> walked{{run.last, lastStart}}; // last first
    for (bool metAbove = false;;) {
        const auto [next, nextStart] = walked.back();
        std::int64_t before = -1, beforeStart = -1;
        if (!RunBefore(run, next, before, beforeStart))
            return kUnread;
        if (before < 0 || beforeStart < lastStart - kRunEndSpan)
            break;
        const Link link = CheckLink(beforeStart, nextStart, dataLength);
        if (link == Link::Unread)
            return kUnread;
        if (link == Link::Meets && metAbove)
            break;
        metAbove = link == Link::Meets;
        walked.emplace_back(before, beforeStart);
    }
    // Forward from there: a record stays when a JPEG starts at it, where the whole JPEGs from the
    // record kept before it end or past them; one that starts inside one of them names no frame of
    // its own (a picture in its header, a stale record). So stale records after the last whole frame
    // all go in one pass.
    std::int64_t kept = -1, boundary = -1, end = -1; // the whole JPEGs from kept reach boundary; the
                                                     // one there ends at end (0: none; -1: not read)
    for (auto it = walked.rbegin(); it != walked.rend(); ++it) {
        const auto [record, start] = *it;
        while (boundary >= 0 && boundary < start) {
            if (end < 0 && (end = JpegEnd(boundary, dataLength)) == kUnread)
                return kUnread;
            if (end <= 0 || end > start)
                break;
            boundary = end;
            end = -1;
        }
        int jpeg = 0;
        if (boundary < 0 || boundary == start || end <= 0) {
            jpeg = JpegStartsAt(start);
            if (jpeg < 0)
                return kUnread;
        }
        if (jpeg == 0) {
            damaged.push_back(record);
            continue;
        }
        kept = record;
        boundary = start;
        end = -1;
    }
    return kept;
}

std::int64_t CArchiveFiles::DamagedInTie(const Run& run, std::int64_t lastStart, std::int64_t dataLength) {
    // An equally long run ends lower, with a record later in the index: the last record may lie in
    // its frame, or it in a frame of its own run.
    Link link = Link::Meets;
    std::int64_t belowStart = -1, belowBeforeStart = -1;
    std::int64_t bad = DamagedOnLink(run.below, run.last, lastStart, dataLength, link, belowStart);
    const std::int64_t belowBefore = run.Before(run.below), lastBefore = run.Before(run.last);
    if (bad == -1)
        bad = DamagedOnLink(belowBefore, run.below, belowStart, dataLength, link, belowBeforeStart);
    if (bad != -1)
        return bad;
    // Neither: a writer leaves one JPEG for each record, so of two last links from one record the one
    // that holds as many JPEGs as it passes records is the writer's (the other, through a record
    // garbled to a later frame's start, holds more); and a last frame cut short never wins over a
    // whole one. When nothing tells them apart, the run that ends higher stays.
    if (belowBefore >= 0 && belowBefore == lastBefore) {
        const std::int64_t belowJpegs = JpegsBetween(belowBeforeStart, belowStart);
        if (belowJpegs == kUnread)
            return kUnread;
        if (belowJpegs == run.below - belowBefore) {
            const std::int64_t lastJpegs = JpegsBetween(belowBeforeStart, lastStart);
            if (lastJpegs != run.last - lastBefore)
                return lastJpegs == kUnread ? kUnread : run.last;
        }
    }
    const std::int64_t lastEnd = JpegEnd(lastStart, dataLength);
    const std::int64_t belowEnd = lastEnd == 0 ? JpegEnd(belowStart, dataLength) : 0;
    if (lastEnd == kUnread || belowEnd == kUnread)
        return kUnread;
    return lastEnd == 0 && belowEnd > 0 ? run.last : -1;
}

std::int64_t CArchiveFiles::DamagedOnLink(std::int64_t before, std::int64_t next, std::int64_t nextStart,
                                          std::int64_t dataLength, Link& link, std::int64_t& beforeStart) {
    link = Link::Meets;
    if (before < 0)
        return -1;
    if (!RecordStart(before, beforeStart))
        return kUnread;
    link = CheckLink(beforeStart, nextStart, dataLength);
    switch (link) {
    case Link::Unread:
        return kUnread;
    case Link::NextInside:
        return next;
    case Link::NoFrame:
        return before;
    default:
        return -1;
    }
}

bool CArchiveFiles::RunBefore(const Run& run, std::int64_t record, std::int64_t& before,
                              std::int64_t& beforeStart) {
    before = run.Before(record);
    if (before < 0 || !run.parent.empty())
        return before < 0 || RecordStart(before, beforeStart);
    beforeStart = run.RecentFrom(before)->second;
    return true;
}

bool CArchiveFiles::RecordStart(std::int64_t i, std::int64_t& start) {
    BYTE record[kRecordSize];
    if (i < 0 || BindRead(m_index, i * kRecordSize, record, kRecordSize) != kRecordSize)
        return false;
    start = archive::OffsetOf(record);
    return true;
}

CArchiveFiles::Link CArchiveFiles::CheckLink(std::int64_t start, std::int64_t next, std::int64_t dataLength) {
    // The JPEGs from start, one after another (a damaged record's frame may lie between), within one
    // read of at most the longest frame a reader takes.
    const std::int64_t span = next - start, want = std::min(span, archive::kMaxFrameBytes);
    if (want <= 0)
        return Link::NoFrame;
    std::vector<BYTE> bytes(static_cast<std::size_t>(want));
    if (BindRead(m_data, start, bytes.data(), want) != want)
        return Link::Unread;
    std::int64_t at = 0;
    for (std::int64_t jpeg; (jpeg = archive::JpegLength(bytes.data() + at, want - at)) > 0;) {
        at += jpeg;
        if (at == span)
            return Link::Meets;
    }
    if (want < span)
        return at == 0 ? Link::NoFrame : Link::EndsBefore;
    // No JPEG at `at` ends before next starts: next starts inside that frame (a picture in its
    // header), or the bytes there are no whole frame.
    const std::int64_t whole = JpegEnd(start + at, dataLength);
    if (whole == kUnread)
        return Link::Unread;
    if (whole > next)
        return Link::NextInside;
    return at == 0 ? Link::NoFrame : Link::EndsBefore;
}

int CArchiveFiles::JpegStartsAt(std::int64_t offset) {
    BYTE head[3];
    const std::int64_t n = BindRead(m_data, offset, head, sizeof head);
    if (n < 0)
        return -1;
    return n == sizeof head && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF ? 1 : 0;
}

std::int64_t CArchiveFiles::JpegEnd(std::int64_t start, std::int64_t limit) {
    const std::int64_t most = std::min(limit - start, archive::kMaxFrameBytes);
    if (start < 0 || most <= 0)
        return 0;
    // Read in growing steps from a page on: a frame costs about its length, not the longest a reader
    // takes, and bytes that hold no JPEG a page.
    std::vector<BYTE> bytes;
    for (std::int64_t have = 0, want = std::min(most, kPageBytes);; want = std::min(most, want * 4)) {
        bytes.resize(static_cast<std::size_t>(want));
        const std::int64_t got = BindRead(m_data, start + have, bytes.data() + have, want - have);
        if (got < 0)
            return kUnread;
        if (got != want - have || bytes[0] != 0xFF || (want > 1 && bytes[1] != 0xD8))
            return 0;
        have = want;
        const std::int64_t jpeg = archive::JpegLength(bytes.data(), have);
        if (jpeg > 0)
            return start + jpeg;
        if (have == most)
            return 0;
    }
}

std::int64_t CArchiveFiles::JpegsBetween(std::int64_t start, std::int64_t next) {
    std::int64_t count = 0;
    for (; start < next; ++count) {
        start = JpegEnd(start, next);
        if (start <= 0)
            return start;
    }
    return start == next ? count : 0;
}

std::int64_t CArchiveFiles::BindRead(platform::CSharedFile& file, std::int64_t offset, BYTE* buffer,
                                     std::int64_t size) {
    const std::int64_t pages = (std::max<std::int64_t>(size, 1) + kPageBytes - 1) / kPageBytes * kPageBytes;
    if (pages > m_bindReadsLeft) {
        m_bindReadsLeft = 0;
        return -1;
    }
    m_bindReadsLeft -= pages;
    return file.ReadAt(offset, buffer, size);
}

bool CArchiveFiles::DropRecordsAfter(std::int64_t last) {
    const std::int64_t keep = (last + 1) * kRecordSize;
    if (m_index.Length() != keep && !m_index.Truncate(keep))
        return false;
    m_indexLength = keep;
    while (m_frameCount > last + 1) {
        --m_frameCount;
        if (Kind(m_frameCount) == 0)
            --m_deletedCount;
        SetKind(m_frameCount, 15);
    }
    return true;
}

BOOL CArchiveFiles::PrepareFolder(const std::string& name, BOOL create) {
    std::error_code ec;
    const bool bound = !m_folderName.empty() && name.substr(0, 11) == m_folderName;
    // The bound folder is kept while this object is its writer and both files are still the
    // folder's: files or folder deleted meanwhile (no link left, no directory) start it afresh.
    if (bound && m_writing && m_index.LinkCount() > 0 && m_data.LinkCount() > 0 &&
        std::filesystem::is_directory(m_folderPath, ec))
        return TRUE;
    CloseIndex();
    CloseData();
    Reset();
    m_leftAlone = false;
    m_folderName = name.substr(0, 11);
    if (m_root.empty())
        m_folderPath.clear();
    else
        m_folderPath = m_root + m_folderName + "/";
    if (m_folderPath.empty() || !std::filesystem::is_directory(m_folderPath, ec)) {
        NewDataName();
        if (!create)
            return TRUE;
        if (m_folderPath.empty() || (std::filesystem::create_directory(m_folderPath, ec), ec))
            return FALSE;
    }
    Bind();
    return TRUE;
}

void CArchiveFiles::Bind() {
    // One writer per folder, across processes: the lock on the folder's index file, held while
    // bound. A folder that another writer holds is left untouched; AddFrame refuses its frames.
    if (!OpenIndex(1) || !m_index.TryLock()) {
        CloseIndex();
        m_dataName.clear();
        m_dataFile.clear();
        return;
    }
    m_writing = true;
    const std::string data = FindDataFile();
    if (data.empty()) {
        if (m_index.Length() != 0 && HoldsOtherEntries()) {
            // Records beside a file that is no data file by the readers' rule (such as "*.IMAGE")
            // may be that file's: nothing here is cut or written, and its frames are refused.
            CloseIndex();
            m_dataName.clear();
            m_dataFile.clear();
            m_leftAlone = true;
            LogRefusal(m_folderPath + " holds records but no \"*.image\" data file: left alone, its frames "
                                      "are refused");
            return;
        }
        // Records in a folder that holds nothing else point nowhere: the folder starts afresh, and
        // records that cannot be emptied are never written over.
        if (m_index.Length() != 0 && !m_index.Truncate(0)) {
            CloseIndex();
            return;
        }
        NewDataName();
        OpenData();
        return;
    }
    // Continued with its own data file, found as readers find it.
    UseDataFile(data);
    OpenData();
    ReadRecords(true);
    UpdateDataLength();
}

bool CArchiveFiles::HoldsOtherEntries() const {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(m_folderPath, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename() != "index.idx")
            return true;
    return bool(ec); // a folder that cannot be listed may hold anything
}

bool CArchiveFiles::LockForWriting() {
    if (m_leftAlone) {
        LogRefusal(m_folderPath + " holds records but no \"*.image\" data file: left alone, its frames "
                                  "are refused");
        return false;
    }
    if (m_writing)
        return true;
    if (!m_index.IsOpen() && !OpenIndex(1))
        return false;
    // Appending needs the writer's lock, and what this object knows of the folder must still be
    // what its index holds.
    if (m_index.LinkCount() > 0 && m_index.TryLock() && m_index.Length() == m_indexLength) {
        m_writing = true;
        return true;
    }
    CloseIndex();
    LogRefusal(m_folderPath + " is kept by another writer: its frames are refused");
    return false;
}

void CArchiveFiles::LogRefusal(const std::string& text) {
    // One line for a run of refusals: a refused camera tries every frame.
    if (text == m_refusalLogged)
        return;
    m_refusalLogged = text;
    std::fprintf(stderr, "image archive: %s\n", text.c_str());
}

int CArchiveFiles::AddFrame(int kind, const BYTE* jpeg, std::int64_t length) {
    if (m_frameCount > kMaxFrameNumber) {
        LogRefusal(m_folderPath + " is full (" + std::to_string(m_frameCount) +
                   " frames): its frames are refused");
        return -1;
    }
    if (length < 0 || (length > 0 && !jpeg) || !LockForWriting())
        return -1;
    if (!m_data.IsOpen())
        OpenData();
    if (!m_index.IsOpen() || !m_data.IsOpen())
        return -1;
    const std::int64_t offset = m_dataLength;
    if (offset + length >= kMaxDataLength + 1) {
        std::fprintf(stderr, "image archive: %s full at %lld bytes, frame of %lld bytes refused\n",
                     m_folderPath.c_str(), static_cast<long long>(offset), static_cast<long long>(length));
        return -1;
    }
    if (!m_data.WriteAt(offset, jpeg, length)) {
        const int error = m_data.LastError();
        m_data.Truncate(offset);
        QueueBox("FILE EXCEPTION: " + CauseText(CauseOfErrno(error)) + " (" + m_folderPath + m_dataFile +
                     ").",
                 "Error", MB_OK | MB_ICONERROR);
        return -1;
    }
    const LocalTime t = TheClock().NowLocal();
    const unsigned seconds = static_cast<unsigned>(t.minute * 60 + t.second);
    const std::uint32_t at = static_cast<std::uint32_t>(offset);
    const BYTE record[kRecordSize] = {static_cast<BYTE>((kind & 7) << 5 | (t.hour & 0x1F)),
                                      static_cast<BYTE>(seconds & 0xFF),
                                      static_cast<BYTE>(seconds >> 8),
                                      static_cast<BYTE>(at & 0xFF),
                                      static_cast<BYTE>(at >> 8 & 0xFF),
                                      static_cast<BYTE>(at >> 16 & 0xFF),
                                      static_cast<BYTE>(at >> 24 & 0xFF)};
    if (!m_index.WriteAt(m_indexLength, record, kRecordSize)) {
        const int error = m_index.LastError();
        m_index.Truncate(m_indexLength);
        m_data.Truncate(offset);
        QueueBox("FILE EXCEPTION: " + CauseText(CauseOfErrno(error)) + " (" + m_folderPath + "index.idx).",
                 "Error", MB_OK | MB_ICONERROR);
        return -1;
    }
    m_indexLength += kRecordSize;
    m_dataLength = offset + length;
    m_refusalLogged.clear();
    SetKind(m_frameCount, kind);
    if ((kind & 15) == 0)
        ++m_deletedCount;
    return m_frameCount++;
}

int CArchiveFiles::GetFrameCount() const {
    return m_frameCount;
}

int CArchiveFiles::GetDeletedCount() const {
    return m_deletedCount;
}

std::int64_t CArchiveFiles::GetDataLength() const {
    return m_dataLength;
}

void CArchiveFiles::SetFrameKind(int i, int kind) {
    SetKind(i, kind);
}

int CArchiveFiles::GetFrameKind(int i) const {
    return Kind(i);
}

void CArchiveFiles::SetKind(int i, int kind) {
    if (i < 0 || static_cast<std::size_t>(i / 2) >= m_kinds.size())
        return;
    BYTE& b = m_kinds[static_cast<std::size_t>(i / 2)];
    if (i % 2 == 0)
        b = static_cast<BYTE>((b & 0x0F) | (kind & 15) << 4);
    else
        b = static_cast<BYTE>((b & 0xF0) | (kind & 15));
}

int CArchiveFiles::Kind(int i) const {
    if (i < 0 || static_cast<std::size_t>(i / 2) >= m_kinds.size())
        return 15;
    const BYTE b = m_kinds[static_cast<std::size_t>(i / 2)];
    return i % 2 == 0 ? b >> 4 : b & 15;
}

int CArchiveFiles::CountFrames(int first, int last) const {
    if (last < first)
        return -1;
    if (last > m_frameCount - 1)
        last = m_frameCount - 1;
    int count = 0;
    for (int i = first < 0 ? 0 : first; i <= last; ++i)
        count += Kind(i) != 0 ? 1 : 0;
    return count;
}

int CArchiveFiles::FindNthFrameBack(int n, int last) const {
    if (last > m_frameCount - 1)
        last = m_frameCount - 1;
    if (n < 1 || n > m_frameCount - m_deletedCount)
        return -1;
    int count = 0;
    for (int i = last; i >= 0; --i) {
        if (Kind(i) != 0 && ++count == n)
            return i;
    }
    return -1;
}

bool CArchiveFiles::ReadRecord(int i, BYTE record[kRecordSize]) {
    if (i < 0 || i >= m_frameCount)
        return false;
    if (!m_index.IsOpen() && !OpenIndex(1))
        return false;
    return archive::ReadRecord(m_index, i, record);
}

int CArchiveFiles::ReadFrameOffset(int i) {
    BYTE record[kRecordSize];
    return ReadRecord(i, record) ? archive::OffsetOf(record) : -1;
}

std::int64_t CArchiveFiles::ReadFrame(BYTE* buffer, std::int64_t capacity, int i) {
    if (!buffer || i < 0 || i >= m_frameCount)
        return 0;
    if (!m_index.IsOpen() && !OpenIndex(1))
        return 0;
    if (!m_data.IsOpen() && !OpenData())
        return 0;
    archive::FrameFault fault;
    return archive::ReadFrame(m_index, m_data, i, m_frameCount, buffer, capacity, fault);
}

std::string CArchiveFiles::TimeOfRecord(int i) {
    if (i < 0 || i >= m_frameCount)
        return {};
    if (!m_index.IsOpen() && !OpenIndex(1))
        return {};
    return archive::ReadTime(m_index, i);
}

std::string CArchiveFiles::GetFrameTime(int i) {
    return TimeOfRecord(i);
}

int CArchiveFiles::Find(const std::string& time, int first, int last, bool before) {
    // Halving over ascending time texts; an unreadable record ends the search with -1.
    for (;;) {
        const std::string a = TimeOfRecord(first);
        if (a.empty())
            return -1;
        if (first == last)
            return before ? (time < a ? -1 : first) : (time > a ? -1 : first);
        if (last - first == 1) {
            const std::string b = TimeOfRecord(last);
            if (b.empty())
                return -1;
            if (before)
                return time < a ? -1 : (time >= b ? last : first);
            return time > b ? -1 : (time > a ? last : first);
        }
        const int mid = first + (last - first) / 2;
        const std::string m = TimeOfRecord(mid);
        if (m.empty())
            return -1;
        if (time == m)
            return mid;
        if (time < m)
            last = mid;
        else
            first = mid;
    }
}

int CArchiveFiles::FindAtOrBefore(const std::string& time) {
    return m_frameCount > 0 ? Find(time, 0, m_frameCount - 1, true) : -1;
}

int CArchiveFiles::FindAtOrAfter(const std::string& time) {
    return m_frameCount > 0 ? Find(time, 0, m_frameCount - 1, false) : -1;
}

void CArchiveFiles::WriteKindRuns(int first, int last, std::string& out) const {
    if (first < 0 || last < 0)
        return;
    if (last > m_frameCount - 1)
        last = m_frameCount - 1;
    std::string line =
        "Array(\"" + m_folderName + "\",\"" + m_dataName + "\",\"" + std::to_string(first) + "\"";
    for (int i = first; i <= last;) {
        const int kind = Kind(i);
        int j = i;
        while (j + 1 <= last && Kind(j + 1) == kind)
            ++j;
        if (kind != 0) {
            if (i != first)
                line += ",\"" + std::to_string(i) + "\"";
            line += ",\"" + std::to_string(kind) + "\",\"" + std::to_string(j - i + 1) + "\"";
        }
        i = j + 1;
    }
    out += line + ")\r\n";
}

std::string CArchiveFiles::CauseText(int cause) {
    static const char* const texts[] = {"An unspecified error occurred",
                                        "The file could not be located",
                                        "All or part of the path is invalid",
                                        "The permitted number of open files was exceeded",
                                        "The file could not be accessed",
                                        "There was an attempt to use an invalid file handle",
                                        "The current working directory cannot be removed",
                                        "There are no more directory entries",
                                        "There was an error trying to set the file pointer",
                                        "There was a hardware error",
                                        "SHARE.EXE was not loaded, or a shared region was locked",
                                        "",
                                        "The disk is full",
                                        "The end of file was reached"};
    if (cause >= 1 && cause <= 14)
        return texts[cause - 1];
    return "Unknown error when open/read/write";
}

int CArchiveFiles::CauseOfErrno(int error) {
    switch (error) {
    case ENOENT:
        return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
        return 3;
    case EMFILE:
    case ENFILE:
        return 4;
    case EACCES:
    case EPERM:
    case EROFS:
        return 5;
    case EBADF:
        return 6;
    case ESPIPE:
        return 9;
    case EIO:
        return 10;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
        return 13;
    default:
        return 1;
    }
}

int CArchiveFiles::KindOfWidth(int width) {
    switch (width) {
    case 160:
        return 2;
    case 176:
        return 3;
    case 320:
        return 4;
    case 352:
        return 5;
    default:
        return 1;
    }
}

void CArchiveFiles::ReportFileError(int cause, const std::string& path) {
    QueueBox(CauseText(cause) + " (" + path + ").", std::string(), MB_OK);
}

void CArchiveFiles::QueueBox(const std::string& text, const std::string& caption, UINT type) {
    // Never shown while a lock is held or waited for: a box on a writer thread would stall every
    // frame grab, and the GUI thread may be waiting for this very archive.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || m_boxOpen->exchange(true)) {
        std::fprintf(stderr, "image archive: %s\n", text.c_str());
        return;
    }
    std::shared_ptr<std::atomic<bool>> open = m_boxOpen;
    QMetaObject::invokeMethod(
        app,
        [open, text, caption, type] {
            platform::MessageBox(0, text, caption, type);
            open->store(false);
        },
        Qt::QueuedConnection);
}
