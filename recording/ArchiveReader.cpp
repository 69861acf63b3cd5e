/*
 * Opens one hour folder read-only for playback. Open finds the data file through
 * archive::FindDataFile, then reads the index once to count its records and to list the record
 * numbers of live frames. Later reads reopen either file when it is closed. Frame bytes are cut by
 * archive::FrameBounds and archive::ReadFrame, so this class only sizes the buffer, checks the
 * JFIF signature and reports faults. The record count is fixed at Open, so records appended after
 * it stay out of reach until Open runs again.
 */
#include "recording/ArchiveReader.h"

#include "recording/ArchiveFolder.h"
#include "recording/ImageArchive.h"

#include "platform/MessageBox.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

CArchiveReader::~CArchiveReader() {
    Reset();
}

void CArchiveReader::SetRoot(const std::string& root) {
    // The root is cut to 256 characters before the separator is added, so the stored root may
    // reach 257.
    m_root = root.substr(0, 256);
    if (!m_root.empty() && m_root.back() != '/')
        m_root += '/';
    UpdatePath();
}

void CArchiveReader::SetFolder(const std::string& name) {
    m_folder = name;
    UpdatePath();
}

void CArchiveReader::UpdatePath() {
    // Either part empty leaves the path empty, which Exists, OpenIndex and OpenImage all take as
    // no folder.
    m_folderPath = m_root.empty() || m_folder.empty() ? std::string() : m_root + m_folder + "/";
}

BOOL CArchiveReader::Exists() const {
    std::error_code ec;
    // An entry that cannot be checked sets ec and counts as missing.
    if (m_folderPath.empty() || !std::filesystem::is_regular_file(m_folderPath + "index.idx", ec))
        return FALSE;
    // A data file that is no regular file (a FIFO) holds no frames.
    const std::string data = archive::FindDataFile(m_folderPath);
    return !data.empty() && std::filesystem::is_regular_file(m_folderPath + data, ec) ? TRUE : FALSE;
}

void CArchiveReader::Reset() {
    m_recordCount = 0;
    m_deletedCount = 0;
    m_live.clear();
    m_baseName.clear();
    CloseImage();
    CloseIndex();
}

BOOL CArchiveReader::Open() {
    if (m_folder.empty() || m_root.empty())
        return FALSE;
    // Reset closes both files and clears the counts before the flags are rearmed, so a failed Open
    // leaves an empty reader whose fault line and image box may appear once more.
    Reset();
    m_faultLogged = false;
    m_imageFailShown = false;
    const std::string data = archive::FindDataFile(m_folderPath);
    if (data.empty() || !Exists())
        return FALSE;
    // Drops the six characters of ".image", which IsDataFileName guarantees the name ends in.
    m_baseName = data.substr(0, data.size() - 6);
    if (!OpenIndex(1))
        return FALSE;
    const std::int64_t length = m_index.Length();
    if (length < 0)
        return FALSE;
    // A record counts once its first byte is there, because (length + 1) / 7 rounds a record
    // missing only its last byte up; e.g. 20 bytes give 3 records. The cap keeps the count to an
    // hour of frames plus the end record.
    const std::int64_t records =
        std::min<std::int64_t>((length + 1) / archive::kRecordSize, archive::kMaxRecords);
    // Only the first byte of each record matters here: one read of the whole index.
    std::vector<BYTE> index(static_cast<std::size_t>(std::min(length, records * archive::kRecordSize)));
    const std::int64_t got = m_index.ReadAt(0, index.data(), static_cast<std::int64_t>(index.size()));
    if (got < 0)
        return FALSE;
    int count = 0;
    // i * 7 < got keeps the loop to records whose kind byte was read, even when ReadAt returned
    // fewer bytes than asked.
    for (std::int64_t i = 0; i < records && i * archive::kRecordSize < got; ++i) {
        const int kind = index[static_cast<std::size_t>(i * archive::kRecordSize)] >> 5;
        if (kind == archive::kEndKind)
            break;
        // Deleted records keep their record numbers, so count still grows; e.g. kinds 1, 0, 2, 7
        // give count 3, one deleted and m_live {0, 2}.
        if (kind == 0)
            ++m_deletedCount;
        else
            m_live.push_back(count);
        ++count;
    }
    m_recordCount = count;
    return TRUE;
}

BOOL CArchiveReader::OpenIndex(int report) {
    CloseIndex();
    if (m_folderPath.empty())
        return FALSE;
    const std::string path = m_folderPath + "index.idx";
    // report 0, used by the reopens in the read methods below, opens without a box.
    if (!m_index.OpenForReading(path) && report)
        platform::MessageBox(
            0, "Cannot open file " + path + "\nPlease close Skeyra application or other SurveillanceViewers.",
            "", MB_OK | MB_ICONEXCLAMATION);
    return m_index.IsOpen() ? TRUE : FALSE;
}

BOOL CArchiveReader::OpenImage() {
    CloseImage();
    if (m_folderPath.empty() || m_baseName.empty())
        return FALSE;
    const std::string path = m_folderPath + m_baseName + ".image";
    // One box per opened folder: playback asks again at every tick, also while the box is open.
    if (!m_data.OpenForReading(path) && !m_imageFailShown) {
        m_imageFailShown = true;
        // The platform's error code is turned into the archive's cause number, whose text
        // ReportFileError shows.
        ReportFileError(CImageArchive::CauseOfErrno(m_data.LastError()), path);
    }
    return m_data.IsOpen() ? TRUE : FALSE;
}

void CArchiveReader::CloseIndex() {
    m_index.Close();
}

void CArchiveReader::CloseImage() {
    m_data.Close();
}

int CArchiveReader::RecordOfFrame(int k) const {
    // k is a frame number; the answer is the record number that GetOffset, ReadFrame and
    // GetFrameTime take.
    return k >= 0 && k < GetFrameCount() ? m_live[static_cast<std::size_t>(k)] : -1;
}

std::int32_t CArchiveReader::GetOffset(int index) {
    if (index < 0 || index >= m_recordCount)
        return -1;
    // A closed index is reopened quietly here, so reading goes on after CloseIndex without another
    // Open.
    if (!m_index.IsOpen() && !OpenIndex(0))
        return -1;
    BYTE record[archive::kRecordSize];
    // A torn record, one the index holds only in part, also answers -1.
    return archive::ReadRecord(m_index, index, record) ? archive::OffsetOf(record) : -1;
}

std::int64_t CArchiveReader::ReadFrame(std::vector<BYTE>& buffer, int index) {
    // Checked against the count taken at Open, not against the index as it grows now.
    if (index < 0 || index >= m_recordCount)
        return 0;
    if (!m_index.IsOpen() && !OpenIndex(0))
        return 0;
    if (!m_data.IsOpen() && !OpenImage())
        return 0;
    std::int64_t start = 0, end = 0;
    // Bounds are taken here only to size the buffer; archive::ReadFrame takes them again and does
    // the reading and the cutting.
    archive::FrameFault fault = archive::FrameBounds(m_index, m_data, index, m_recordCount, start, end);
    if (fault != archive::FrameFault::None) {
        LogFault(index, archive::FaultText(fault));
        return 0;
    }
    // The buffer grows to the frame, within the longest frame a reader takes; a longer frame can
    // still be read when its JPEG ends within that length (what follows is a torn writer's tail).
    const std::int64_t capacity = std::min(end - start, archive::kMaxFrameBytes);
    // The buffer only grows, so a buffer reused across frames keeps the size of its largest one.
    if (static_cast<std::int64_t>(buffer.size()) < capacity)
        buffer.resize(static_cast<std::size_t>(capacity));
    const std::int64_t n =
        archive::ReadFrame(m_index, m_data, index, m_recordCount, buffer.data(), capacity, fault);
    if (n <= 0) {
        LogFault(index, archive::FaultText(fault));
        return 0;
    }
    // -1 rather than 0 tells the caller the bytes were read but do not begin as every frame does.
    if (n < static_cast<std::int64_t>(sizeof kJfifSignature) ||
        std::memcmp(buffer.data(), kJfifSignature, sizeof kJfifSignature) != 0) {
        LogFault(index, "has no JFIF signature");
        return -1;
    }
    return n;
}

std::string CArchiveReader::GetFrameTime(int index) {
    if (index < 0 || index >= m_recordCount)
        return {};
    if (!m_index.IsOpen() && !OpenIndex(0))
        return {};
    return archive::ReadTime(m_index, index);
}

void CArchiveReader::ReportFileError(int cause, const std::string& path) {
    platform::MessageBox(0, CImageArchive::CauseText(cause) + " (" + path + ").", "",
                         MB_OK | MB_ICONEXCLAMATION);
}

void CArchiveReader::LogFault(int index, const char* what) {
    // One line per opened folder: a damaged folder is read frame after frame.
    if (m_faultLogged)
        return;
    m_faultLogged = true;
    // index here is a record number, not a frame number.
    std::fprintf(stderr, "archive reader: %s record %d: %s\n", m_folderPath.c_str(), index, what);
}
