#pragma once
// CAviConversionThread: exports a play list to AVI files, one frame per time-out of its command
// loop, with a player of its own (it shares no file position with the view's painting). It posts to
// its owner window kProgress (wParam percent, lParam frames per second) when the percent changes,
// then kComplete after the last frame or kStopped when stopped or a file could not be written.
//
// The owner stops it with Stop (a stop request; the frame in progress is finished, and so is the
// open file).

#include "common/Thread.h"
#include "platform/Messages.h"
#include "player/SurVideoPlay.h"
#include "player/SurVideoPlayList.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class CAviConversionThread : public CThread {
public:
    static constexpr UINT kProgress = WM_USER + 1;
    static constexpr UINT kComplete = WM_USER + 2;
    static constexpr UINT kStopped = WM_USER + 3;

    // list: a copy of the play list's items (as CSurVideoPlayList::PlayList gives them).
    CAviConversionThread(HWND owner, std::vector<ArchiveDay> list, std::string destination);
    ~CAviConversionThread() override;

    int Total() const { return m_total; }
    int Done() const { return m_done; }
    // A file could not be written (the export ended for it).
    bool WriteFailed() const { return m_writeFailed; }
    std::vector<std::string> Files() const;
    // Tests: runs on the thread after each frame is written, before its progress is reported (a
    // simulated clock moves there). Set before Start.
    void SetFrameHook(std::function<void()> hook) { m_frameHook = std::move(hook); }

protected:
    DWORD ThreadHandler() override;

private:
    // Converts frame number m_done; false when the export must end.
    bool ConvertOne();

    HWND m_owner = 0;
    std::vector<ArchiveDay> m_list;
    std::string m_destination;
    CSurVideoPlay m_play;
    int m_total = 0;
    std::atomic<int> m_done{0};
    int m_lastPercent = 0;
    std::int64_t m_startMs = 0;
    std::atomic<bool> m_writeFailed{false};
    mutable std::mutex m_filesLock;
    std::vector<std::string> m_files;
    std::function<void()> m_frameHook;
};

// The remaining time of the progress dialog: "%H hours," from an hour on, "%M min," from a minute
// on, then "%S sec", each part within its day, hour and minute.
std::string RemainingText(std::int64_t seconds);
