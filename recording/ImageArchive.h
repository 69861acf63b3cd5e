#pragma once
// CImageArchive: one hour folder of the surveillance image archive ("yyyymmdd_hh" under a root,
// holding "index.idx" and one ".image" data file). Three live in the process: the motion archive,
// the stillness archive and the reader of the remote archive queries. Writing and reading frames
// come with the archive code; here are the root, the frame count and closing the files.

#include "platform/WinTypes.h"

#include <cstdio>
#include <string>

class CImageArchive {
public:
    CImageArchive() = default;
    ~CImageArchive();
    CImageArchive(const CImageArchive&) = delete;
    CImageArchive& operator=(const CImageArchive&) = delete;

    // Stores the root folder, with a separator added at its end when it has none.
    void SetRoot(const std::string& root);
    const std::string& GetRoot() const { return m_root; }
    // TRUE when the archive holds at least one frame.
    BOOL HasFrames() const { return m_frameCount > 0 ? TRUE : FALSE; }
    // Close "index.idx" and the data file when they are open.
    void CloseIndex();
    void CloseData();

private:
    std::string m_root;
    long m_frameCount = 0;
    std::FILE* m_index = nullptr;
    std::FILE* m_data = nullptr;
};

// The process's three archives.
CImageArchive& MotionArchive();
CImageArchive& StillnessArchive();
CImageArchive& ArchiveReader();
