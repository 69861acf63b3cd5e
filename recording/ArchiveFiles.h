#pragma once
// CArchiveFiles: the files of one hour folder of the image archive and what this process knows of
// them (the folder's names, the kind table, the lengths, the writer's lock), with no lock of its
// own: CImageArchive (recording/ImageArchive.h) holds one and calls in here with it held. The
// layout on disk and the integrity rules are written in ImageArchive.h.

#include "platform/SharedFile.h"
#include "platform/WinTypes.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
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
    // The last record a writer continues after: of the sound records (a kind a writer writes, 1 to
    // 5, its offset within the data file's dataLength bytes, a JPEG starting there), the one that
    // starts last, the latest of equals. -1 when no record is sound; kUnread when the files cannot
    // be read.
    static constexpr std::int64_t kUnread = -2;
    std::int64_t LastSoundRecord(std::int64_t dataLength);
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
    std::int64_t m_indexLength = 0; // where the next record goes
    platform::CSharedFile m_index;
    platform::CSharedFile m_data;
    bool m_folderSeen = false;
    bool m_writing = false;      // this object holds the folder's writer lock (on its index file)
    bool m_leftAlone = false;    // the bound folder holds records this object cannot account for
    std::string m_refusalLogged; // the last refusal logged, until a frame is added again
    // Set while this archive's failure box waits on the GUI thread; shared with the queued call.
    std::shared_ptr<std::atomic<bool>> m_boxOpen = std::make_shared<std::atomic<bool>>(false);
};
