#pragma once
// Where the maker's web services are and how long the reporter waits for them: HKLM
// "Software\Corvanta\Notifex", value "MakerUrl" (default "http://127.0.0.1") for the update check,
// the report and the support page, and the time-outs in milliseconds "ConnectTimeout" (10000),
// "CheckTimeout" (30000, the whole update check) and "UploadTimeout" (30000 without progress).
// Reading them waits at most 30 s for another process's registry write.

#include "platform/WinTypes.h"

#include <string>

struct MakerSite {
    static constexpr const char* kKey = "Software\\Corvanta\\Notifex";
    static constexpr const char* kDefaultUrl = "http://127.0.0.1";

    std::string url = kDefaultUrl; // without a trailing "/"
    DWORD connectTimeoutMs = 10000;
    DWORD checkTimeoutMs = 30000;
    DWORD uploadStallMs = 30000;

    // The stored values, the defaults where none is stored (or one of another type).
    static MakerSite Read();

    std::string CheckUrl() const { return url + "/Vrel/RegisterSoftware/check_updates.php"; }
    std::string ReportUrl() const { return url + "/Vrel/Feedback/new_event_report.php"; }
    std::string SupportUrl() const { return url + "/VrelWeb/contact.htm"; }
};
