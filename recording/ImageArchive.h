#pragma once
// CImageArchive: one hour folder of the surveillance image archive ("yyyymmdd_hh" under a root,
// holding "index.idx" and one ".image" data file). Three live in the process: the motion archive,
// the stillness archive and the reader of the remote archive queries.
//
// On disk: the data file holds the JPEG frames back to back; index.idx holds one 7-byte record per
// frame (byte 0: kind << 5 | hour; bytes 1-2: minute * 60 + second; bytes 3-6: the frame's offset
// in the data file; little-endian). Record count = (index length + 1) / 7. Frame i runs from its
// offset to the next record's offset, the last one to the end of the data file.
//
// Integrity (docs/recording.md):
//   1. A frame is written to the data file first and its record after; a write that fails cuts both
//      files back to where they were and adds no record.
//   2. A writer continuing a folder keeps the records up to the last of the longest run of sound
//      ones (a kind it writes, an offset within the data, a JPEG there) whose offsets grow and whose
//      frames each start at or after the end of the one before, and cuts the records after it (torn,
//      zero-filled, pointing nowhere, into a frame or back) and every byte past the end of its JPEG,
//      so a killed writer loses at most the frame it was writing, a crash's zero-filled index tail
//      costs no frame, and a garbled record in mid-index costs none after it (it stays as it is). Of
//      two such runs as long, the data tells the writer's (one JPEG for each record, a whole last
//      frame). It continues after that record as readers count records (end records included). With
//      no sound record the records go but the data stays, new frames after it. The check reads at
//      most 256 MiB of index and data; past that nothing is cut.
//   3. A frame that would take the data file to 2 GiB is refused (offsets are signed 32-bit).
//   4. One writer per folder, across processes: the writer holds a lock on the folder's index file
//      while bound; another writer's frames are refused (one log line), and it changes nothing.
//      The data file is found as readers find it (the first name ending in ".image" exactly, in
//      name order; recording/ArchiveFolder.h). An index without a data file is emptied only when
//      the folder holds nothing else; records beside another file (a "*.IMAGE", say) may be that
//      file's, so such a folder is left alone (frames refused, one log line). An existing index is
//      never written over.
//   5. A writer whose files were deleted (no link left) or whose folder went starts the folder
//      afresh at the next frame.
// Frames are cut as every reader cuts them (recording/ArchiveFolder.h): reads end at the end-of-image
// marker, so a killed writer's tail is never read as part of the last frame.
// Every operation takes the archive's own lock and runs on the unlocked files core
// (recording/ArchiveFiles.h), and files are read and written at explicit offsets,
// so readers on other threads never move the writer's positions. No operation waits for a user:
// failure boxes are queued to the GUI thread, one open per archive.

#include "platform/WinTypes.h"
#include "recording/ArchiveFiles.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class CImageArchive {
public:
    static constexpr int kMaxFrameNumber = CArchiveFiles::kMaxFrameNumber;
    static constexpr int kRecordSize = CArchiveFiles::kRecordSize;
    static constexpr std::int64_t kMaxDataLength = CArchiveFiles::kMaxDataLength;

    CImageArchive();
    ~CImageArchive();
    CImageArchive(const CImageArchive&) = delete;
    CImageArchive& operator=(const CImageArchive&) = delete;

    // Stores the root folder (at most 256 characters), with a separator added at its end when it
    // has none.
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
    // Takes the data length from the data file, after cutting what a killed writer left (rule 2) when
    // this object can be the folder's writer (rule 4); else as the file holds it.
    std::int64_t UpdateDataLength();
    // The writer's step before each frame: binds the hour folder `name` for writing (continuing it
    // when it holds both files, else with a new data name; again when the bound folder or its files
    // were deleted meanwhile, or its files closed) and creates its directory unless create is FALSE.
    // FALSE when the directory cannot be made. A folder another writer holds, or one left alone
    // (rule 4), stays bound without frames; AddFrame refuses.
    BOOL PrepareFolder(const std::string& name, BOOL create = TRUE);
    // Appends one frame; answers its number, or -1 when refused (a full folder or one another writer
    // holds also logs one line).
    int AddFrame(int kind, const BYTE* jpeg, std::int64_t length);

    int GetFrameCount() const;
    int GetDeletedCount() const;
    BOOL HasFrames() const { return GetFrameCount() > 0 ? TRUE : FALSE; }
    std::int64_t GetDataLength() const;
    void SetFrameKind(int i, int kind);
    int GetFrameKind(int i) const;
    int CountFrames(int first, int last) const;
    int FindNthFrameBack(int n, int last) const;
    int ReadFrameOffset(int i);
    // Copies frame i into buffer (capacity bytes) and answers its length, up to its end-of-image marker
    // when it has one; 0 when the frame does not exist, is damaged (its record torn, offsets backwards
    // or past the data file) or does not fit.
    std::int64_t ReadFrame(BYTE* buffer, std::int64_t capacity, int i);
    // The "HHMMSS" time of frame i; empty when there is none.
    std::string GetFrameTime(int i);
    int FindAtOrBefore(const std::string& time);
    int FindAtOrAfter(const std::string& time);
    // Appends the folder line of the archive query file to out.
    void WriteKindRuns(int first, int last, std::string& out) const;
    // Queues the box about a file failure (cause: the file failure causes 1 to 14).
    void ReportFileError(int cause, const std::string& path);

    // The text of a file failure cause, and the cause that stands for an errno value.
    static std::string CauseText(int cause);
    static int CauseOfErrno(int error);
    // The frame size class of a frame width.
    static int KindOfWidth(int width);

private:
    // Every operation but the static ones and ReportFileError runs with this lock held.
    mutable std::recursive_mutex m_lock;
    CArchiveFiles m_files;
};

// The process's three archives.
CImageArchive& MotionArchive();
CImageArchive& StillnessArchive();
CImageArchive& ArchiveReader();
