/*
 * Builds play lists over an archive root in two steps. ScanDays groups every folder under a day
 * key read from its name alone, leaving each item unexamined. Generate keeps the days the time
 * window touches and opens each unexamined folder there once, writing its times back into m_days.
 * It keeps the items that overlap the window and trims the first and last to the window's edges.
 * MapIndex turns a list-wide frame number into a folder and a frame within it, and the display
 * player reopens only when the folder changes.
 */
#include "player/SurVideoPlayList.h"

#include "player/ArchiveFolders.h"

#include <algorithm>

CSurVideoPlayList::CSurVideoPlayList() : m_play(std::make_unique<CSurVideoPlay>()) {}

BOOL CSurVideoPlayList::ScanDays(const std::string& root, std::vector<ArchiveDay>& days) {
    m_days.clear();
    days.clear();
    std::vector<std::string> paths;
    if (FindArchiveFolders(root, paths) <= 0)
        return FALSE;
    CSurVideoPlay split;
    for (const std::string& path : paths) {
        if (Stopped()) {
            m_days.clear();
            return FALSE;
        }
        std::string begin, key;
        int span = 0, last = 0;
        BOOL hasHour = FALSE;
        // Only the folder name is parsed (splitOnly), so scanning a large root opens no archive
        // file.
        split.get_begin_time_and_duration(FolderNameOfImage(path), begin, span, hasHour, key, last, TRUE);
        PlayListItem item;
        item.path = path;
        auto day =
            std::find_if(m_days.begin(), m_days.end(), [&](const ArchiveDay& d) { return d.key == key; });
        if (day == m_days.end())
            m_days.push_back({key, {item}});
        else
            day->items.push_back(item);
    }
    std::sort(m_days.begin(), m_days.end(),
              [](const ArchiveDay& a, const ArchiveDay& b) { return a.key < b.key; });
    days = m_days;
    return m_days.empty() ? FALSE : TRUE;
}

BOOL CSurVideoPlayList::Generate(const std::string& day, const std::string& time, int duration) {
    m_list.clear();
    m_total = 0;
    if (m_days.empty())
        return FALSE;
    const std::time_t t0 = ArchiveDateTime(day, time);
    if (t0 == -1)
        return FALSE;
    // A whole day ends at 23:59:59 of that day.
    const std::time_t t1 = t0 + duration - (duration >= 86400 ? 1 : 0);
    const std::string endKey = DayKeyOf(t1);
    const PlayListItem& firstItem = m_days.front().items.front();
    const PlayListItem& lastItem = m_days.back().items.back();
    const std::time_t first = ArchiveDateTime(m_days.front().key, firstItem.begin);
    const std::time_t lastStart = ArchiveDateTime(m_days.back().key, lastItem.begin);
    // Unexamined items still hold begin "000000", so first is midnight of the earliest day; a
    // window ending before it can hold no frames.
    if (first < 0 || lastStart < 0 || lastStart + lastItem.span < 0 || t1 < first)
        return FALSE;

    for (ArchiveDay& d : m_days) {
        // Keys compare as text, which orders "YYYYMMDD" days by date.
        if (d.key < day || d.key > endKey)
            continue;
        ArchiveDay taken{d.key, {}};
        for (PlayListItem& item : d.items) {
            if (Stopped()) {
                m_list.clear();
                return FALSE;
            }
            // item refers into m_days, so what is examined here stays for later Generate calls
            // until the next scan.
            if (item.begin == "000000" && item.span == 0) {
                CSurVideoPlay examine;
                std::string begin, key;
                int span = 0, last = 0;
                BOOL hasHour = FALSE;
                if (!examine.SetRange(item.path) ||
                    !examine.get_begin_time_and_duration(FolderNameOfImage(item.path), begin, span, hasHour,
                                                         key, last, FALSE))
                    continue; // tried again on the next play list
                item.begin = begin;
                item.span = span;
                item.last = last;
                // By default the whole folder plays; only the list's first and last items are
                // trimmed below.
                item.start = 0;
                item.end = last;
                item.hasHour = hasHour;
            }
            const std::time_t tr = ArchiveDateTime(d.key, item.begin);
            // The item spans tr to tr + span: one at 09:50:00 with span 600 ends at 10:00:00 and
            // is dropped for a window starting at 10:00:00.
            if (tr >= 0 && tr + item.span > t0 && tr <= t1)
                taken.items.push_back(item);
        }
        if (!taken.items.empty()) {
            // Stable, so items with equal "HHMMSS" begins keep their scan order.
            std::stable_sort(taken.items.begin(), taken.items.end(),
                             [](const PlayListItem& a, const PlayListItem& b) { return a.begin < b.begin; });
            m_list.push_back(std::move(taken));
        }
    }
    if (m_list.empty())
        return FALSE;

    CSurVideoPlay bounds;
    PlayListItem& head = m_list.front().items.front();
    if (!bounds.SetRange(head.path) ||
        !bounds.FindFrameIndex(m_list.front().key, head.begin, head.span, head.hasHour, t0, head.start)) {
        m_list.clear();
        return FALSE;
    }
    PlayListItem& tail = m_list.back().items.back();
    // The tail reuses the head's open folder when both are in the same one.
    if ((bounds.GetPath() != tail.path && !bounds.SetRange(tail.path)) ||
        !bounds.FindFrameIndex(m_list.back().key, tail.begin, tail.span, tail.hasHour, t1, tail.end)) {
        m_list.clear();
        return FALSE;
    }
    for (const ArchiveDay& d : m_list)
        for (const PlayListItem& item : d.items)
            m_total += item.end - item.start + 1;
    return m_play->SetRange(head.path);
}

int CSurVideoPlayList::GetFrameCount() const {
    return m_list.empty() ? 0 : m_total;
}

int CSurVideoPlayList::MapIndex(int number, std::string& path) const {
    path.clear();
    if (m_list.empty())
        return -1;
    int before = 0;
    for (const ArchiveDay& d : m_list)
        for (const PlayListItem& item : d.items) {
            const int count = item.end - item.start + 1;
            if (number >= before && number < before + count) {
                path = item.path;
                // Counts 10 then 5 with the second starting at 3: number 12 lies 2 past before =
                // 10, giving index 5 there.
                return item.start + (number - before);
            }
            before += count;
        }
    return 0;
}

void CSurVideoPlayList::ShowFrame(int number, QPainter& painter, const QRect& client, BOOL ready,
                                  const std::function<void(int, int)>& sizeChanged) {
    std::string path;
    const int index = MapIndex(number, path);
    // With ready FALSE, DrawFrame shows the status text rather than a frame.
    if (index < 0 || path.empty()) {
        m_play->DrawFrame(0, painter, client, FALSE, sizeChanged);
        return;
    }
    if (path != m_play->GetPath())
        m_play->SetRange(path);
    m_play->DrawFrame(index, painter, client, ready, sizeChanged);
}

int CSurVideoPlayList::OpenFolderOf(int number) {
    std::string path;
    const int index = MapIndex(number, path);
    if (index < 0 || path.empty())
        return -1;
    // The display player may still have another folder open (the last one drawn).
    if (path != m_play->GetPath())
        m_play->SetRange(path);
    return index;
}

QImage CSurVideoPlayList::CopyFrame(int number, BOOL ready) {
    const int index = OpenFolderOf(number);
    return index < 0 ? QImage() : m_play->CopyFrame(index, ready);
}

std::int64_t CSurVideoPlayList::GetFrameBytes(int number, std::vector<BYTE>& bytes) {
    const int index = OpenFolderOf(number);
    bytes.clear();
    if (index < 0)
        return 0;
    const std::int64_t n = m_play->ReadFrame(index, bytes);
    // A -1 (no JFIF signature) and a 0 (unreadable) both leave bytes empty and return 0.
    bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return n > 0 ? n : 0;
}
