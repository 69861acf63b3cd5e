/*
 * Answers the archive requests of the web side. IsWebFileServed hides every path inside either
 * archive folder, except the stillness root's file.txt. QueryArchive lists the stillness root's
 * hour folders, picks a date and time range, counts frames, and writes file.txt for the web
 * player. ReadArchivedFrame returns one frame's bytes. The live archive is used for the folder the
 * writer currently holds; any other folder goes through the single m_reader. m_readerFolder names
 * the folder m_reader has loaded, so ReadArchivedFrame can reuse it, and QueryArchive clears it
 * because it reloads that reader.
 */
#include "camera/ArchiveQuery.h"

#include "camera/WindowSettings.h"
#include "common/Clock.h"
#include "common/SkeyraLog.h"
#include "platform/PrivateFile.h"
#include "recording/ImageArchive.h"
#include "webserver/RequestSocket.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

// Gives an empty string rather than throwing when from is past the end, so a short period or end
// string yields empty date or time pieces: Part("abc", 8) is "".
std::string Part(const std::string& text, std::size_t from, std::size_t count = std::string::npos) {
    return from >= text.size() ? std::string() : text.substr(from, count);
}

// Days since 1970-01-01 of a civil date, and back.
std::int64_t DaysFromCivil(int y, int m, int d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the year's end. Tracing 1970-01-01: y=1969, era 4, yoe 369, doy 306, doe
    // 135080, and 584388+135080-719468 = 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy =
        (153 * static_cast<unsigned>(m + (m > 2 ? -3 : 9)) + 2) / 5 + static_cast<unsigned>(d) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

std::string DayText(std::int64_t days) {
    // The inverse of DaysFromCivil, formatted as YYYYMMDD: 0 gives "19700101". Adding 719468 moves
    // day 0 to the March-based epoch the era arithmetic uses.
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02u%02u", static_cast<int>(y), m, d);
    return text;
}

int DaysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // February has 29 days when the year divides by 4 but not by 100, or divides by 400.
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0))
        return 29;
    return days[(month - 1) % 12];
}

// A value of the range line: it stands between double quotes of the page's script.
std::string QuotedValue(const std::string& text) {
    std::string out;
    // A quote or backslash gets a backslash before it. '<', control characters and DEL become
    // \xNN, so a value cannot close the script string or open a tag. For example, a"b becomes a\"b
    // and '<' becomes \x3C.
    for (unsigned char c : text) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '<' || c < 0x20 || c == 0x7F) {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02X", c);
            out += code;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string StillnessRoot(std::string directory) {
    for (char& c : directory)
        if (c == '\\')
            c = '/';
    const std::size_t first = directory.find_first_not_of(" \t");
    directory = first == std::string::npos ? std::string() : directory.substr(first);
    while (!directory.empty() &&
           (directory.back() == ' ' || directory.back() == '\t' || directory.back() == '/'))
        directory.pop_back();
    return directory;
}

// The real path of an archive's folder; empty when it has none (yet).
std::string RealFolder(const std::string& setting) {
    const std::string root = StillnessRoot(setting);
    std::error_code error;
    // canonical fails when the folder does not exist, and the error then gives an empty string.
    const std::filesystem::path real = std::filesystem::canonical(root.empty() ? "." : root, error);
    return error ? std::string() : real.string();
}

bool IsWithin(const std::string& path, const std::string& folder) {
    // An archive with no real folder hides nothing.
    if (folder.empty())
        return false;
    if (folder == "/")
        return true;
    // Requires a slash after the prefix, so "/a/bc" is not within "/a/b".
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                              path[folder.size()] == '/');
}

} // namespace

CArchiveQuery::CArchiveQuery(const CWindowSettings& settings, CImageArchive& live, CImageArchive& reader)
    : m_settings(settings), m_live(live), m_reader(reader) {}

BOOL CArchiveQuery::IsWebFileServed(const std::string& realPath) const {
    // The archives are the administrators' (the archived-frame route): the plain file route serves
    // nothing below them, whatever the spelling, but the archive query's file for the web player.
    const std::string stillness = RealFolder(m_settings.GetString("Capture\\Stillness\\Directory"));
    // The one file the player needs from the stillness root is served even though it lies inside
    // the archive.
    if (!stillness.empty() && realPath == (stillness == "/" ? "" : stillness) + "/file.txt")
        return TRUE;
    // Any path at or below either archive's real folder is refused; every other path is served.
    return IsWithin(realPath, stillness) ||
                   IsWithin(realPath, RealFolder(m_settings.GetString("Capture\\Motion\\Directory")))
               ? FALSE
               : TRUE;
}

BOOL CArchiveQuery::QueryArchive(const std::string& period, const std::string& end) {
    const std::string root = StillnessRoot(m_settings.GetString("Capture\\Stillness\\Directory"));
    std::vector<std::string> folders;
    std::error_code error;
    // A listing error ends the loop and keeps the folders found so far.
    for (std::filesystem::directory_iterator it(root.empty() ? "." : root, error), stop; !error && it != stop;
         it.increment(error)) {
        std::error_code ignored;
        const std::string name = it->path().filename().string();
        // Only 11-character folder names are kept, the same format as hourFolder (YYYYMMDD_HH), so
        // sorting by name sorts by time.
        if (name.size() == 11 && it->is_directory(ignored))
            folders.push_back(name);
    }
    std::sort(folders.begin(), folders.end());

    const LocalTime now = TheClock().NowLocal();
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d_%02d", now.year, now.month, now.day, now.hour);
    const std::string hourFolder = text;
    const std::string today = hourFolder.substr(0, 8);
    std::snprintf(text, sizeof text, "%02d0000", now.hour);
    const std::string hourFirst = text;
    std::snprintf(text, sizeof text, "%02d5959", now.hour);
    const std::string hourLast = text;
    const std::int64_t todayDays = DaysFromCivil(now.year, now.month, now.day);
    // The week runs from the day whose dayOfWeek is 0 to the day six later, even across a month or
    // year boundary.
    const std::string weekFirst = DayText(todayDays - now.dayOfWeek);
    const std::string weekLast = DayText(todayDays + 6 - now.dayOfWeek);
    std::snprintf(text, sizeof text, "%04d%02d01", now.year, now.month);
    const std::string monthFirst = text;
    std::snprintf(text, sizeof text, "%04d%02d%02d", now.year, now.month, DaysInMonth(now.year, now.month));
    const std::string monthLast = text;

    // The current hour folder is read as the stillness writer holds it; any other through the
    // query archive, when its files are there.
    CImageArchive& live = m_live;
    CImageArchive& reader = m_reader;
    // open reloads m_reader for other folders, so ReadArchivedFrame's record of what it holds
    // would be wrong.
    m_readerFolder.clear();
    // There is only one reader, so each call replaces its folder. A pointer it returned is valid
    // only until the next call.
    auto open = [&](const std::string& name) -> CImageArchive* {
        if (name == hourFolder && live.IsFolder(name))
            return &live;
        reader.Reset();
        reader.SetRoot(root);
        reader.SetFolder(name);
        if (!reader.FilesExist() || !reader.Load())
            return nullptr;
        return &reader;
    };

    std::string d1, t1, d2, t2;
    const std::string word = [&] {
        std::string lower = period;
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return lower;
    }();
    // The period words are matched without regard to case. Any other non-empty period is taken as
    // an explicit start.
    if (word == "hour") {
        d1 = d2 = today;
        t1 = hourFirst;
        t2 = hourLast;
    } else if (word == "today") {
        d1 = d2 = today;
        t1 = "000000";
        t2 = "235959";
    } else if (word == "week") {
        d1 = weekFirst;
        d2 = weekLast;
        t1 = "000000";
        t2 = "235959";
    } else if (word == "month") {
        d1 = monthFirst;
        d2 = monthLast;
        t1 = "000000";
        t2 = "235959";
    } else if (word.empty()) {
        if (folders.empty()) {
            d1 = d2 = today;
            t1 = "000000";
            t2 = "235959";
        } else {
            // The last 100 frames: back from the newest folder until they are counted.
            d2 = folders.back().substr(0, 8);
            t2 = "235959";
            t1 = "000000";
            std::string start;
            int total = 0;
            // Walks from the newest folder backwards. With 60 frames in the newest and 70 in the
            // one before, total is 60, then 60+70 reaches 100, and FindNthFrameBack(40, ...) finds
            // the start in the older folder.
            for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
                CImageArchive* archive = open(*it);
                if (!archive)
                    continue;
                const int count = archive->GetFrameCount();
                const int frames = count > 0 ? archive->CountFrames(0, count - 1) : 0;
                start = *it;
                if (total + frames >= 100) {
                    const int index = archive->FindNthFrameBack(100 - total, count - 1);
                    if (index >= 0)
                        t1 = archive->GetFrameTime(index);
                    break;
                }
                total += frames;
            }
            // With fewer than 100 frames in all, the range starts at midnight of the oldest folder
            // that loaded. When none loaded, it covers d2 only.
            d1 = start.empty() ? d2 : start.substr(0, 8);
        }
    } else {
        // An explicit range: the first 8 characters are the date and the rest is the time, for
        // both period and end.
        d1 = Part(period, 0, 8);
        t1 = Part(period, 8);
        d2 = Part(end, 0, 8);
        t2 = Part(end, 8);
    }

    // Only the current month's folders are opened. Each folder counts its frames minus the deleted
    // ones into every range its day and hour fall in.
    int hourCount = 0, todayCount = 0, weekCount = 0, monthCount = 0;
    for (const std::string& name : folders) {
        const std::string day = name.substr(0, 8);
        if (day < monthFirst || day > monthLast)
            continue;
        CImageArchive* archive = open(name);
        if (!archive)
            continue;
        const int frames = archive->GetFrameCount() - archive->GetDeletedCount();
        monthCount += frames;
        if (day == today)
            todayCount += frames;
        if (name == hourFolder)
            hourCount += frames;
        if (day >= weekFirst && day <= weekLast)
            weekCount += frames;
    }

    // The first line tells the player whether the range was chosen by default (1) or asked for
    // (0).
    std::string file = period.empty() ? "1\r\n" : "0\r\n";
    char counts[96];
    // The counts are zero-padded to 6, 7, 8 and 8 digits.
    std::snprintf(counts, sizeof counts, "\"%06d\",\"%07d\",\"%08d\",\"%08d\")\r\n", hourCount, todayCount,
                  weekCount, monthCount);
    file += "Array(\"" + QuotedValue(d1 + t1) + "\",\"" + QuotedValue(d2 + t2) + "\"," + counts;
    for (const std::string& name : folders) {
        const std::string day = name.substr(0, 8);
        const std::string hour = name.substr(9, 2);
        if (day < d1 || day > d2)
            continue;
        // Folders are cut by the two-digit hour at the head of t1 and t2.
        if (day == d1 && hour < Part(t1, 0, 2))
            continue;
        if (day == d2 && hour > Part(t2, 0, 2))
            continue;
        CImageArchive* archive = open(name);
        if (!archive)
            continue;
        int from = 0;
        int to = archive->GetFrameCount() - 1;
        // In the first and last hours of the range, only frames at or after t1 and at or before t2
        // are written.
        if (day == d1 && hour == Part(t1, 0, 2))
            from = archive->FindAtOrAfter(t1);
        if (day == d2 && hour == Part(t2, 0, 2))
            to = archive->FindAtOrBefore(t2);
        archive->WriteKindRuns(from, to, file);
    }
    // Leaves the reader empty. Since m_readerFolder was cleared, the next ReadArchivedFrame loads
    // its folder afresh.
    reader.Reset();

    // Written under a hidden name and renamed, so the player never reads half a file; a file that
    // cannot be written leaves the old one.
    const std::string path = (root.empty() ? std::string(".") : root) + "/file.txt";
    const std::string part = (root.empty() ? std::string(".") : root) + "/.file.txt.part";
    platform::CReplacingFile out;
    // Open, Write and Commit must all succeed for the new file to replace the old one; otherwise
    // the failure is logged and FALSE returned.
    if (!(out.Open(path, 0644, part) && out.Write(file.data(), file.size()) && out.Commit())) {
        CSkeyraLog log;
        log.WriteLine("Archive query: cannot write " + path);
        return FALSE;
    }
    return TRUE;
}

int CArchiveQuery::ReadArchivedFrame(std::vector<BYTE>& frame, const std::string& folder, int number) {
    CImageArchive* archive = &m_live;
    if (!m_live.IsFolder(folder)) {
        // The reader keeps the last folder loaded here, so reading frames one after another in the
        // same folder loads it only once.
        if (m_readerFolder != folder) {
            // The record is cleared before loading, so a failed load leaves no stale name that
            // would skip the next load.
            m_readerFolder.clear();
            m_reader.Reset();
            m_reader.SetRoot(StillnessRoot(m_settings.GetString("Capture\\Stillness\\Directory")));
            m_reader.SetFolder(folder);
            if (!m_reader.FilesExist() || !m_reader.Load())
                return 0;
            m_readerFolder = folder;
        }
        archive = &m_reader;
    }
    if (number < 0 || number >= archive->GetFrameCount())
        return 0;
    // The buffer is the smaller of the archive's data length and the request limit. It is trimmed
    // to the bytes actually read, and a non-positive read gives 0.
    const std::int64_t capacity =
        std::min<std::int64_t>(archive->GetDataLength(), CRequestSocket::kMaxFrameBytes);
    if (capacity <= 0)
        return 0;
    frame.resize(static_cast<std::size_t>(capacity));
    const std::int64_t length = archive->ReadFrame(frame.data(), capacity, number);
    frame.resize(static_cast<std::size_t>(length > 0 ? length : 0));
    return static_cast<int>(frame.size());
}
