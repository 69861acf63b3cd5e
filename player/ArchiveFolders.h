#pragma once
// The archive as the player finds it under a root: its folders, their names, and local date-time
// texts as calendar times.
//
// Folders: "YYYYMMDD_HH" (hour 00 to 23), as the recorder names them, and "YYYYMMDD", a whole-day
// folder whose frames carry their own hours, each of a real date from 1970 on. Other names are no
// archive folders: they are not listed (a folder whose time cannot be worked out would fail every
// play list of its root).

#include <ctime>
#include <string>
#include <vector>

// Appends the full path of each archive folder's data file (the path's case kept) to list, in name
// order: the number found, or -1 when the root is empty or cannot be searched.
int FindArchiveFolders(const std::string& root, std::vector<std::string>& list);
// The name of the folder holding a data file.
std::string FolderNameOfImage(const std::string& path);
// Whether name is an archive folder's name.
bool IsArchiveFolderName(const std::string& name);
// Exactly six decimal digits "HHMMSS" (values not checked).
bool ParseTimeText(const std::string& text, int& hour, int& minute, int& second);
// Exactly eight decimal digits "YYYYMMDD" (values not checked).
bool ParseDayText(const std::string& text, int& year, int& month, int& day);
// The calendar time of that local date and time (daylight saving as the system decides), or -1 when
// a text does not parse or a value is out of range (month 13, day 32, hour 24, minute 60...).
std::time_t ArchiveDateTime(const std::string& day, const std::string& time);
// "YYYYMMDD" of the local date of t.
std::string DayKeyOf(std::time_t t);
