#pragma once
// CArchiveQuery: the stillness archive as the web player sees it. It writes the archive query's
// file ("file.txt" in the stillness folder: the range asked for, the frame counts of the hour, day,
// week and month, and one line a hour folder), reads archived frames out of any hour folder, and
// tells the web server's file route which files of the archives it may serve. Who may ask (the
// login and the group) is the caller's concern.
//
// GUI thread only. The folders are read from the settings at every call, so a changed folder counts
// at once. The current hour folder is read through the live stillness writer, any other through the
// reader archive, which keeps the last folder loaded for the archived frames.

#include "platform/WinTypes.h"

#include <cstdint>
#include <string>
#include <vector>

class CImageArchive;
class CWindowSettings;

class CArchiveQuery {
public:
    // live: the stillness writer; reader: the archive this object loads other hour folders into.
    CArchiveQuery(const CWindowSettings& settings, CImageArchive& live, CImageArchive& reader);
    CArchiveQuery(const CArchiveQuery&) = delete;
    CArchiveQuery& operator=(const CArchiveQuery&) = delete;

    // period "hour", "today", "week", "month" (any case) of the installed clock's now; empty for the
    // last 100 frames; else period and end are "yyyymmddhhmmss" bounds. Writes "file.txt" under a
    // hidden name and renames it; FALSE (old file kept, a log line) when it cannot be written.
    BOOL QueryArchive(const std::string& period, const std::string& end);
    // Frame number of an hour folder into frame (resized to fit, at most the web server's frame
    // limit): its length, 0 when there is none.
    int ReadArchivedFrame(std::vector<BYTE>& frame, const std::string& folder, int number);
    // Whether the web server's file route may serve the file of that real path: nothing below the
    // stillness and motion folders but the stillness folder's "file.txt".
    BOOL IsWebFileServed(const std::string& realPath) const;
    // The hour folder the reader holds loaded for the archived frames ("" none).
    const std::string& ReaderFolder() const { return m_readerFolder; }

private:
    const CWindowSettings& m_settings;
    CImageArchive& m_live;
    CImageArchive& m_reader;
    std::string m_readerFolder;
};
