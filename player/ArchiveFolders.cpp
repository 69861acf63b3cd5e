/*
 * Recognizes archive folder names, lists the data files of those folders under a root, and turns
 * day and time texts into calendar times. FindArchiveFolders keeps only directories whose names
 * pass IsArchiveFolderName. That check relies on ArchiveDateTime, which parses through
 * ParseDayText and ParseTimeText and then checks the ranges. So a name is accepted only when its
 * day at time "000000" converts to a calendar time.
 */
#include "player/ArchiveFolders.h"

#include "recording/ArchiveFolder.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace {

bool AllDigits(const std::string& text, std::size_t from, std::size_t count) {
    if (text.size() < from + count)
        return false;
    for (std::size_t i = from; i < from + count; ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
    return true;
}

int Number(const std::string& text, std::size_t from, std::size_t count) {
    int n = 0;
    for (std::size_t i = from; i < from + count; ++i)
        n = n * 10 + (text[i] - '0');
    return n;
}

bool IsLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

} // namespace

bool IsArchiveFolderName(const std::string& name) {
    // Only 8 characters, or 11 with "_" and a two-digit hour up to 23, get past this test; the
    // digits of the day are checked later by ParseDayText inside ArchiveDateTime.
    if (name.size() != 8 &&
        !(name.size() == 11 && name[8] == '_' && AllDigits(name, 9, 2) && Number(name, 9, 2) <= 23))
        return false;
    // A name like a day that is none ("99999999"), or a day whose start lies before 1970 here, would
    // fail every play list of its root.
    return ArchiveDateTime(name.substr(0, 8), "000000") >= 0;
}

int FindArchiveFolders(const std::string& root, std::vector<std::string>& list) {
    if (root.empty())
        return -1;
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::directory_iterator it(root, ec);
    if (ec)
        return -1;
    std::vector<std::string> names;
    // An error while stepping through the directory ends the scan and keeps the names found so
    // far. An entry whose type cannot be read counts as no directory.
    for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        const std::string name = it->path().filename().string();
        if (it->is_directory(typeError) && IsArchiveFolderName(name))
            names.push_back(name);
    }
    // Name order is time order: the eight day digits come first, and a whole-day folder sorts
    // before the hour folders of its day because a prefix sorts before longer names.
    std::sort(names.begin(), names.end());
    const std::string base = root.back() == '/' ? root : root + "/";
    int count = 0;
    for (const std::string& name : names) {
        const std::string data = archive::FindDataFile(base + name + "/");
        std::error_code typeError;
        // A data file that is no regular file (a FIFO would block its reader) holds no frames.
        if (data.empty() || !fs::is_regular_file(base + name + "/" + data, typeError))
            continue;
        list.push_back(base + name + "/" + data);
        ++count;
    }
    return count;
}

// Returns the directory component just before the file name: "root/D/f" and "D/f" both give "D". A
// path with no slash, or whose only slash is its first character, gives an empty name.
std::string FolderNameOfImage(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return {};
    const std::size_t before = path.rfind('/', slash - 1);
    return path.substr(before == std::string::npos ? 0 : before + 1,
                       before == std::string::npos ? slash : slash - before - 1);
}

bool ParseTimeText(const std::string& text, int& hour, int& minute, int& second) {
    if (text.size() != 6 || !AllDigits(text, 0, 6))
        return false;
    hour = Number(text, 0, 2);
    minute = Number(text, 2, 2);
    second = Number(text, 4, 2);
    return true;
}

bool ParseDayText(const std::string& text, int& year, int& month, int& day) {
    if (text.size() != 8 || !AllDigits(text, 0, 8))
        return false;
    year = Number(text, 0, 4);
    month = Number(text, 4, 2);
    day = Number(text, 6, 2);
    return true;
}

std::time_t ArchiveDateTime(const std::string& dayText, const std::string& timeText) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!ParseDayText(dayText, year, month, day) || !ParseTimeText(timeText, hour, minute, second))
        return -1;
    // Days per month; February gets one more in a leap year, and a century year is leap only when
    // it divides by 400.
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1970 || month < 1 || month > 12 || day < 1 ||
        day > kDays[month - 1] + (month == 2 && IsLeap(year) ? 1 : 0) || hour > 23 || minute > 59 ||
        second > 59)
        return -1;
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    // A tm_isdst of -1 lets mktime decide daylight saving for that local time; mktime itself
    // returns -1 when the time cannot be represented.
    return std::mktime(&t);
}

std::string DayKeyOf(std::time_t t) {
    std::tm local{};
    // The key is empty when the time cannot be converted to local time.
    if (!localtime_r(&t, &local))
        return {};
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d", &local);
    return text;
}
