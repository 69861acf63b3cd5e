#pragma once
// CSurVideoPlayList: turns an archive root, a day and time, and a duration into one run of frames
// numbered from 0 across many folders. ScanDays groups the root's folders by day once; Generate
// builds the play list of a window of time, examining only the folders of the days it touches (and
// each only once per scan); frame numbers map to a folder and a frame within it.
//
// Threads: a list is built where nothing else touches it (the panel builds a copy on a worker and
// adopts it on the GUI thread), so painting never meets a rebuild.

#include "player/SurVideoPlay.h"

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct PlayListItem {
    BOOL hasHour = FALSE;
    std::string begin = "000000"; // time of the first frame; "000000" until examined
    std::string path;             // the data file
    int span = 0;                 // seconds from the first to the last frame; 0 until examined
    int last = 0;                 // the folder's last frame when examined
    int start = 0;                // first and last frame this list plays
    int end = 0;
};

struct ArchiveDay {
    std::string key;
    std::vector<PlayListItem> items;
};

class CSurVideoPlayList {
public:
    CSurVideoPlayList();
    CSurVideoPlayList(const CSurVideoPlayList&) = delete;
    CSurVideoPlayList& operator=(const CSurVideoPlayList&) = delete;

    // Asked between folders by ScanDays and Generate; true stops them early (FALSE, nothing kept), so
    // a job that has been replaced ends soon. Called on the thread that scans or generates.
    void SetStopCheck(std::function<bool()> stop) { m_stop = std::move(stop); }

    // Rebuilds the day list from root; a copy goes to days. FALSE when no folder was found.
    BOOL ScanDays(const std::string& root, std::vector<ArchiveDay>& days);
    // Rebuilds the play list of the window day ("YYYYMMDD") and time ("HHMMSS") + duration seconds;
    // on success the display player has the first item's folder open.
    BOOL Generate(const std::string& day, const std::string& time, int duration);
    int GetFrameCount() const;
    // Frame index in its folder of play-list frame number (its data file in path); -1 when the list
    // is empty; 0 and an empty path beyond its end.
    int MapIndex(int number, std::string& path) const;

    // Draws frame number (the status text when there is none) with the display player.
    void ShowFrame(int number, QPainter& painter, const QRect& client, BOOL ready,
                   const std::function<void(int, int)>& sizeChanged);
    // Frame number as a picture, and a copy of its JPEG bytes (their length, 0 when it cannot be
    // read), each read from its own folder.
    QImage CopyFrame(int number, BOOL ready);
    std::int64_t GetFrameBytes(int number, std::vector<BYTE>& bytes);
    void SetStatusText(const std::string& text) { m_play->SetStatusText(text); }

    const std::vector<ArchiveDay>& Days() const { return m_days; }
    const std::vector<ArchiveDay>& PlayList() const { return m_list; }
    void SetDays(const std::vector<ArchiveDay>& days) { m_days = days; }
    CSurVideoPlay& Player() { return *m_play; }

private:
    bool Stopped() const { return m_stop && m_stop(); }
    // Opens the folder of frame number in the display player: the frame's index there, -1 when the
    // number maps to none.
    int OpenFolderOf(int number);

    std::unique_ptr<CSurVideoPlay> m_play; // _SurVideoPlay
    std::function<bool()> m_stop;
    std::vector<ArchiveDay> m_days;
    std::vector<ArchiveDay> m_list;
    int m_total = 0;
};
