/*
 * Runs the AVI export on a thread of its own. The constructor counts the frames of the list and
 * gives the player its destination. ThreadHandler runs a command loop whose idle callback converts
 * one frame per call through ConvertOne. ConvertOne maps the running frame number to a list item,
 * writes that frame, refreshes the file list under m_filesLock for Files, and posts progress to
 * the owner. CMD_STOP closes the AVI and posts the final message.
 */
#include "player/AviConversionThread.h"

#include "common/Clock.h"
#include "platform/Messages.h"

#include <algorithm>
#include <cstdio>

CAviConversionThread::CAviConversionThread(HWND owner, std::vector<ArchiveDay> list, std::string destination)
    : m_owner(owner), m_list(std::move(list)), m_destination(std::move(destination)) {
    m_commandsEnabled = TRUE;
    for (const ArchiveDay& d : m_list)
        for (const PlayListItem& item : d.items)
            m_total += std::max(0, item.end - item.start + 1);
    m_play.SetDestination(m_destination);
}

CAviConversionThread::~CAviConversionThread() {
    DWORD code = 0;
    Stop(code, -1);
}

std::vector<std::string> CAviConversionThread::Files() const {
    std::lock_guard lock(m_filesLock);
    return m_files;
}

bool CAviConversionThread::ConvertOne() {
    const int n = m_done;
    // Frame number n of the list: its folder and its index there.
    int before = 0;
    const PlayListItem* found = nullptr;
    for (const ArchiveDay& d : m_list) {
        for (const PlayListItem& item : d.items) {
            // Example: with items of 10 and 5 frames and n of 12, the first item spans 0 to 9, so
            // before becomes 10 and frame start + 2 of the second item is written.
            const int count = item.end - item.start + 1;
            if (n >= before && n < before + count) {
                found = &item;
                break;
            }
            before += count;
        }
        if (found)
            break;
    }
    // The number advances even when no item holds it, so the loop still reaches the total.
    m_done = n + 1;
    if (found) {
        if (m_play.GetPath() != found->path)
            m_play.SetRange(found->path);
        if (!m_play.AddFrameToAvi(found->start + (n - before))) {
            m_writeFailed = true;
            return false;
        }
        // The list only grows, by a file at a size switch: no copy for the frames between.
        std::lock_guard lock(m_filesLock);
        if (m_files.size() != m_play.AviFiles().size())
            m_files = m_play.AviFiles();
    }
    if (m_frameHook)
        m_frameHook();
    // The 64-bit product keeps done * 100 from overflowing. m_total is above zero here because the
    // loop callback checks it before calling.
    const int percent = static_cast<int>(static_cast<std::int64_t>(m_done) * 100 / m_total);
    if (percent != m_lastPercent) {
        // No millisecond passed yet counts as one.
        const std::int64_t elapsed = std::max<std::int64_t>(1, TheClock().MonotonicMs() - m_startMs);
        // Frames per second: 250 frames after 5000 ms gives 50.
        const std::int64_t rate = static_cast<std::int64_t>(m_done) * 1000 / elapsed;
        platform::PostMessage(m_owner, kProgress, static_cast<WPARAM>(percent), static_cast<LPARAM>(rate));
        m_lastPercent = percent;
    }
    return m_done < m_total;
}

DWORD CAviConversionThread::ThreadHandler() {
    m_play.CloseAvi();
    m_done = 0;
    m_lastPercent = 0;
    m_startMs = TheClock().MonotonicMs();
    const auto convert = [this] {
        // Nothing to convert ends at once; else every number 0 to total - 1.
        if (m_total <= 0 || !ConvertOne())
            PostCommand(CMD_STOP);
        return true;
    };
    RunCommandLoop(0, convert, [this](UINT code, void*) {
        switch (code) {
        case CMD_START:
            return LoopReply::Default;
        case CMD_STOP:
            m_play.CloseAvi();
            // kComplete is posted only when every frame was converted and no write failed; a stop
            // before the end, or a failed write, gives kStopped.
            platform::PostMessage(m_owner, !m_writeFailed && m_done >= m_total ? kComplete : kStopped, 0, 0);
            return LoopReply::Stop;
        default:
            return LoopReply::Handled; // a conversion runs to its end or its stop, never paused
        }
    });
    return 0;
}

// Example: 3725 gives "01 hours,02 min,05 sec" and 45 gives "45 sec". A negative input counts as
// zero.
std::string RemainingText(std::int64_t seconds) {
    if (seconds < 0)
        seconds = 0;
    char buffer[64];
    std::string text;
    if (seconds >= 3600) {
        std::snprintf(buffer, sizeof buffer, "%02d hours,", static_cast<int>(seconds / 3600 % 24));
        text += buffer;
    }
    if (seconds >= 60) {
        std::snprintf(buffer, sizeof buffer, "%02d min,", static_cast<int>(seconds / 60 % 60));
        text += buffer;
    }
    std::snprintf(buffer, sizeof buffer, "%02d sec", static_cast<int>(seconds % 60));
    return text + buffer;
}
