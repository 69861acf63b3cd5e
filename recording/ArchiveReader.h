#pragma once
// CArchiveReader: the player's read-only view of one archive folder (recording/ArchiveFolder.h holds
// the layout). It never writes: both files are opened for reading while the recorder may go on
// appending, and the record count is taken when the folder is opened.
//
// Frames are numbered as the player plays them: frame k is the k-th record of a non-zero kind
// (deleted records are skipped); records end at the first end record. Reads by record number and by
// frame number both exist; the player uses frame numbers.
//
// One reader belongs to one thread at a time. Damaged frames read as 0 (or -1 for a wrong signature)
// and are logged once per opened folder on standard error; a data file that cannot be opened is shown
// once per opened folder. Only regular files are opened, never waiting (a FIFO is refused).

#include "platform/SharedFile.h"
#include "platform/WinTypes.h"

#include <cstdint>
#include <string>
#include <vector>

class CArchiveReader {
public:
    // The bytes every frame begins with: start of image and a JFIF APP0 segment of length 16.
    static constexpr BYTE kJfifSignature[9] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49};

    CArchiveReader() = default;
    ~CArchiveReader();
    CArchiveReader(const CArchiveReader&) = delete;
    CArchiveReader& operator=(const CArchiveReader&) = delete;

    // At most 256 characters; a separator is added at the end when missing.
    void SetRoot(const std::string& root);
    void SetFolder(const std::string& name);
    const std::string& GetRoot() const { return m_root; }
    const std::string& GetFolder() const { return m_folder; }
    const std::string& GetFolderPath() const { return m_folderPath; }
    // The data file's base name (its name before ".image").
    const std::string& GetBaseName() const { return m_baseName; }

    // The folder holds "index.idx" and a data file.
    BOOL Exists() const;
    // Counts to 0, both files closed.
    void Reset();
    // Opens the folder: finds its data file, opens the index (a failure is shown) and counts its
    // records. FALSE when the folder or root is not set, a file is missing or the index cannot be read.
    BOOL Open();
    BOOL OpenIndex(int report);
    BOOL OpenImage();
    void CloseIndex();
    void CloseImage();

    int GetRecordCount() const { return m_recordCount; }
    int GetDeletedCount() const { return m_deletedCount; }
    // Frames: records of a non-zero kind.
    int GetFrameCount() const { return static_cast<int>(m_live.size()); }
    // The record number of frame k; -1 when there is none.
    int RecordOfFrame(int k) const;

    // Start offset of record index; -1 when the record is missing or unreadable.
    std::int32_t GetOffset(int index);
    // Reads record index's frame into buffer (grown as needed, up to the longest frame a reader
    // takes): its length; 0 when it cannot be read; -1 when it does not begin with the JFIF signature.
    std::int64_t ReadFrame(std::vector<BYTE>& buffer, int index);
    // "HHMMSS" of record index; empty when there is none.
    std::string GetFrameTime(int index);
    // Shows the box about a file failure (cause: the file failure causes 1 to 14).
    void ReportFileError(int cause, const std::string& path);

private:
    void UpdatePath();
    void LogFault(int index, const char* what);

    std::string m_root;
    std::string m_folder;
    std::string m_folderPath;
    std::string m_baseName;
    int m_recordCount = 0;
    int m_deletedCount = 0;
    std::vector<int> m_live;
    platform::CSharedFile m_index;
    platform::CSharedFile m_data;
    bool m_faultLogged = false;
    bool m_imageFailShown = false; // the data file's open failure was shown for this folder
};
