#pragma once
// One file of an event report: its path, its description ("Registry Tree" for an exported registry
// tree) and whether it is to be sent (set when it is added; the review dialog may clear it).

#include <string>

struct ReportFile {
    std::string path;
    std::string description;
    bool send = true;
};
