#pragma once
// CArchiveFiles: the files of one hour folder of the image archive and what this process knows of
// them (the folder's names, the kind table, the lengths, the writer's lock), with no lock of its
// own: CImageArchive (recording/ImageArchive.h) holds one and calls in here with it held. The
// layout on disk and the integrity rules are written in ImageArchive.h.

#include "platform/SharedFile.h"
#include "platform/WinTypes.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CArchiveFiles {
public:
    static constexpr int kMaxFrameNumber = 2592000;
    static constexpr int kRecordSize = 7;
    static constexpr std::int64_t kMaxDataLength = 0x7FFFFFFF; // the data file stays below 2 GiB

    CArchiveFiles();
    ~CArchiveFiles();
    CArchiveFiles(const CArchiveFiles&) = delete;
    CArchiveFiles& operator=(const CArchiveFiles&) = delete;

    // The operations of CImageArchive of the same names (see there), the archive's lock held.
    void SetRoot(const std::string& root);
    std::string GetRoot() const;
    void SetFolder(const std::string& name);
    std::string GetFolderPath() const;
    std::string GetFolderName() const;
    std::string GetDataName() const;
    BOOL IsFolder(const std::string& name) const;
    BOOL FolderExists();
    BOOL FilesExist() const;
    void Reset();
    void NewDataName();
    BOOL OpenIndex(int report);
    BOOL OpenData();
    void CloseIndex();
    void CloseData();
    BOOL Load();
    std::int64_t UpdateDataLength();
    BOOL PrepareFolder(const std::string& name, BOOL create);
    int AddFrame(int kind, const BYTE* jpeg, std::int64_t length);
    int GetFrameCount() const;
    int GetDeletedCount() const;
    std::int64_t GetDataLength() const;
    void SetFrameKind(int i, int kind);
    int GetFrameKind(int i) const;
    int CountFrames(int first, int last) const;
    int FindNthFrameBack(int n, int last) const;
    int ReadFrameOffset(int i);
    std::int64_t ReadFrame(BYTE* buffer, std::int64_t capacity, int i);
    std::string GetFrameTime(int i);
    int FindAtOrBefore(const std::string& time);
    int FindAtOrAfter(const std::string& time);
    void WriteKindRuns(int first, int last, std::string& out) const;
    // Needs no lock: it only queues a box.
    void ReportFileError(int cause, const std::string& path);

    static std::string CauseText(int cause);
    static int CauseOfErrno(int error);
    static int KindOfWidth(int width);

private:
    // The data file's name as readers pick it; empty when the folder has none.
    std::string FindDataFile() const;
    void UseDataFile(const std::string& file);
    // Reads the index's records into the kind table (stopping at an end record unless told not to).
    void ReadRecords(bool pastEndRecords);
    // The last record a writer continues after: the last of the longest run of sound records (a
    // kind a writer writes, 1 to 5, its offset within the data file's dataLength bytes, a JPEG
    // starting there) whose offsets grow and whose frames each start at or after the end of the one
    // before. -1 when no record is sound; kUnread when the files cannot be read, the run cannot be
    // told or the bind has read all it may (kBindReadBytes).
    static constexpr std::int64_t kUnread = -2;
    std::int64_t LastSoundRecord(std::int64_t dataLength);
    // The longest run that one pass over the index finds: its last record (-1: none) and the highest
    // end below it of an equally long run (-1: none), and each record's one before it in its run.
    struct Run {
        std::int64_t last = -1;
        std::int64_t below = -1;
        std::vector<std::int32_t> parent; // by record; empty for an index in order all along
        // then its records (and their offsets) that a check of its end may reach, in order
        using Recent = std::deque<std::pair<std::int32_t, std::int32_t>>;
        Recent recent;
        std::int64_t Before(std::int64_t record) const;
        // The first of the recent records from record on.
        Recent::const_iterator RecentFrom(std::int64_t record) const;
    };
    // Calls visit(record, offset) for each record whose kind and offset may be sound, in index order,
    // leaving out those in `damaged` (ascending), until visit answers false. False when the index
    // cannot be read.
    bool ForEachCandidate(std::int64_t dataLength, const std::vector<std::int64_t>& damaged,
                          const std::function<bool(std::int64_t, std::int32_t)>& visit);
    // Finds the longest run of growing offsets among those records (out of order, a JPEG must start
    // there): of equally long runs the one that ends highest, of equal offsets the latest. False when
    // the files cannot be read.
    bool LongestRun(std::int64_t dataLength, const std::vector<std::int64_t>& damaged, Run& run);
    // Checks the end of the run against the data (reading it only there) and answers the last record
    // it vouches for (-1: none; kUnread: unreadable), adding those it finds damaged to `damaged`: the
    // last record when an equally long run below tells it so (DamagedInTie); else, back from the
    // last record to the last two links in a row whose frames reach the next record's start whole,
    // as a writer leaves them, every record after them that starts inside one of the whole JPEGs
    // from the record kept before it, or where no JPEG starts.
    std::int64_t CheckRunEnd(const Run& run, std::int64_t dataLength, std::vector<std::int64_t>& damaged);
    // Of two equally long runs, the damaged record the data shows (-1: none; kUnread: unreadable):
    // the last record may lie in a frame of the run below, or that run's end in a frame of its own;
    // else, when both last links start at one record, the last record loses when the run below's
    // holds one JPEG for each record it passes and its own does not (a writer leaves one JPEG for
    // each), or when its frame lacks the end marker the run below's has.
    std::int64_t DamagedInTie(const Run& run, std::int64_t lastStart, std::int64_t dataLength);
    // How the JPEGs from `start` on meet the frame that starts at `next`: one after another they reach
    // it whole; they end before it and what follows is no JPEG; it starts inside one of them; or no
    // whole JPEG starts at `start`.
    enum class Link { Meets, EndsBefore, NextInside, NoFrame, Unread };
    Link CheckLink(std::int64_t start, std::int64_t next, std::int64_t dataLength);
    // CheckLink from record before (-1: none, which meets anything) to record next: the record it
    // finds damaged (-1: none; kUnread: unreadable), the link and before's offset.
    std::int64_t DamagedOnLink(std::int64_t before, std::int64_t next, std::int64_t nextStart,
                               std::int64_t dataLength, Link& link, std::int64_t& beforeStart);
    // The record before `record` in the run and its offset (before -1: none the run holds); false
    // when it cannot be read.
    bool RunBefore(const Run& run, std::int64_t record, std::int64_t& before, std::int64_t& beforeStart);
    // The offset record i names; false when it cannot be read.
    bool RecordStart(std::int64_t i, std::int64_t& start);
    // Whether a JPEG starts at offset (FF D8 FF): 1 yes, 0 no, -1 the data cannot be read.
    int JpegStartsAt(std::int64_t offset);
    // Where the JPEG that starts at `start` ends, when it ends by `limit` and within the longest frame
    // a reader takes; 0 when it does not; kUnread when the data cannot be read.
    std::int64_t JpegEnd(std::int64_t start, std::int64_t limit);
    // How many whole JPEGs, one after another, lead from start exactly to next: 0 when they do not,
    // kUnread when the data cannot be read.
    std::int64_t JpegsBetween(std::int64_t start, std::int64_t next);
    // The bind's reads, counted against what it may read in all (m_bindReadsLeft); -1 past that.
    std::int64_t BindRead(platform::CSharedFile& file, std::int64_t offset, BYTE* buffer, std::int64_t size);
    // Cuts the index after record last (-1: all of it) and forgets the frames cut; false when the
    // index cannot be cut (nothing is then forgotten).
    bool DropRecordsAfter(std::int64_t last);
    // Binds the existing folder directory for writing (rule 4).
    void Bind();
    bool LockForWriting();
    // Whether the bound folder holds an entry other than its index (one it cannot list: true).
    bool HoldsOtherEntries() const;
    void LogRefusal(const std::string& text);
    void SetKind(int i, int kind);
    int Kind(int i) const;
    // Reads record i whole; false when it is not all there.
    bool ReadRecord(int i, BYTE record[kRecordSize]);
    std::string TimeOfRecord(int i);
    int Find(const std::string& time, int first, int last, bool before);
    void QueueBox(const std::string& text, const std::string& caption, UINT type);

    std::string m_folderName;
    std::vector<BYTE> m_kinds;
    int m_frameCount = 0;
    int m_deletedCount = 0;
    std::string m_root;
    std::string m_folderPath;
    std::string m_dataName;
    std::string m_dataFile; // the data file's name on disk: the data name and its extension
    std::int64_t m_dataLength = 0;
    std::int64_t m_indexLength = 0;   // where the next record goes
    std::int64_t m_bindReadsLeft = 0; // bytes the bind under way may still read
    platform::CSharedFile m_index;
    platform::CSharedFile m_data;
    bool m_folderSeen = false;
    bool m_writing = false;      // this object holds the folder's writer lock (on its index file)
    bool m_leftAlone = false;    // the bound folder holds records this object cannot account for
    std::string m_refusalLogged; // the last refusal logged, until a frame is added again
    // Set while this archive's failure box waits on the GUI thread; shared with the queued call.
    std::shared_ptr<std::atomic<bool>> m_boxOpen = std::make_shared<std::atomic<bool>>(false);
};
