#pragma once
// CReportState: what the report dialog knows about one event report, and the work of its start-up
// that needs no window: the command line, the event definition, the registry exports, the failing
// program's version, the system information and its file, the preview archive, the restart.
//
// Command line: the arguments joined by blanks and split again at runs of blanks and tabs; a token
// that begins with a double quote takes the following tokens (each after one blank) until one that
// ends with a double quote, and then loses its first and last character. Switches, compared exactly:
// "/a" module, "/f" path and description, "/s" event definition key (under HKCU), "/r" registry tree
// to export, "/t" event type (leading digits), "/ar" restart command line; anything else is skipped,
// and an empty argument ends the parsing.
//
// Automatic restart (event definition values "AutoRestart", "AutoRestartCmdLine",
// "AutoRestartMinDelay", "AutoRestartLastRestartSec", "AutoRestartLastRestartMS"): with a non-zero
// delay the time of this decision is always stored, before any restart is tried, and a restart
// happens only when at least the delay has passed since the stored time. Times come from the
// installed clock. The restart starts the module with the restart line split as the command line
// is, as an argument list (no shell).
//
// Waits: reading the event definition and the registry exports wait as the settings tree and the
// registry do (at most 5 s per shared option, 30 s for another process's registry write); starting
// the restart does not wait for the program.

#include "reporter/ReportFile.h"
#include "reporter/SystemInfo.h"
#include "reporter/Tokenizer.h"

#include <cstdint>
#include <string>
#include <vector>

class CReportState {
public:
    static constexpr const char* kSettingsId = "88B22CC7-9E77-4eef-A368-D66692CA145A";

    CReportState() = default;
    CReportState(const CReportState&) = delete;
    CReportState& operator=(const CReportState&) = delete;

    void SetCommandLine(const std::string& commandLine) { m_commandLine = commandLine; }
    const std::string& GetCommandLine() const { return m_commandLine; }

    // The next argument of the command line's tokenizer, "" at the end.
    static std::string NextArgument(CTokenizer& tokens);
    // A whole line split into arguments by the same grammar, up to the first empty one.
    static std::vector<std::string> SplitArguments(const std::string& line);

    void ParseCommandLine();
    // Only when the event definition key is set.
    void ReadEventDefinition();
    // Exports a registry tree into a new temporary text file and adds it as "Registry Tree" (also
    // when the export fails); nothing when no temporary name can be made.
    void AddRegistryExport(const std::string& request);

    // Reads the failing program's version record: true with the application name, the banner and
    // the items "Application" and "Application Version"; false (nothing set) without a record.
    bool ReadModuleVersion();
    // Operating system item, flag set, items file written, preview archive built.
    void CollectSystemInformation();
    // Starts the module with the restart line; false when it cannot be started.
    bool StartRestart();
    // Deletes every report file, then the preview archive unless a restart was asked for.
    void DeleteReportFiles();

    // The time as the restart rule stores it: seconds since 1970 (UTC) and milliseconds.
    static void CurrentTime(std::uint32_t& seconds, std::uint32_t& milliseconds);

    std::string m_commandLine;
    std::string m_modulePath;
    std::vector<ReportFile> m_files;
    CSystemInfo m_items;
    int m_eventType = 0;
    std::string m_eventDefinitionKey;
    bool m_restart = false;
    std::string m_restartCommandLine;
    bool m_sendSystemInfo = false;
    std::string m_previewArchive;
    std::string m_applicationName;
    std::string m_banner;
    bool m_hasVersion = false;
    std::string m_versionText;
};
