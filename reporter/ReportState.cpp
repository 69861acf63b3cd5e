/*
 * Holds one report's start-up state and fills it step by step. ParseCommandLine reads the
 * switches, and ReadEventDefinition, using the "/s" key, adds registry exports and files, replaces
 * the module path and may turn the restart on or off. ReadModuleVersion needs the module path and
 * event type set before it. CollectSystemInformation zips whatever m_files holds when it is
 * called, so it belongs after every file has been added.
 */
#include "reporter/ReportState.h"

#include "common/Clock.h"
#include "common/FileVersionInfo.h"
#include "common/Settings.h"
#include "platform/Process.h"
#include "reporter/RegistryExport.h"
#include "reporter/ReportTexts.h"
#include "reporter/ReportZip.h"
#include "reporter/TempFiles.h"

#include <algorithm>
#include <climits>
#include <ctime>
#include <unistd.h>

namespace {

// Reads digits up to the first other character, capped at INT_MAX: "12abc" gives 12, "-3" and ""
// give 0, and "99999999999" gives 2147483647.
int LeadingNumber(const std::string& text) {
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        value = std::min<long long>(value * 10 + (c - '0'), INT_MAX);
    }
    return static_cast<int>(value);
}

std::string VersionText(const CFileVersionInfo& info) {
    return std::to_string(info.GetFileVersion(3)) + "." + std::to_string(info.GetFileVersion(2)) + "." +
           std::to_string(info.GetFileVersion(1)) + "." + std::to_string(info.GetFileVersion(0));
}

} // namespace

std::string CReportState::NextArgument(CTokenizer& tokens) {
    std::string argument;
    if (!tokens.Next(argument))
        return {};
    // For the tokens "a and b" the loop joins them into "a b" with its quotes, and the result is a
    // b. A lone quote token is already closed and shorter than 2, so it gives the empty string
    // that ends the caller's loop.
    if (argument.front() != '"')
        return argument;
    std::string token;
    while (argument.back() != '"' && tokens.Next(token))
        argument += " " + token;
    // The opening and the closing quote go (the last character, whatever it is, when none closes).
    return argument.size() >= 2 ? argument.substr(1, argument.size() - 2) : std::string();
}

std::vector<std::string> CReportState::SplitArguments(const std::string& line) {
    std::vector<std::string> arguments;
    CTokenizer tokens(line, " \t");
    for (std::string argument = NextArgument(tokens); !argument.empty(); argument = NextArgument(tokens))
        arguments.push_back(argument);
    return arguments;
}

void CReportState::ParseCommandLine() {
    CTokenizer tokens(m_commandLine, " \t");
    for (std::string argument = NextArgument(tokens); !argument.empty(); argument = NextArgument(tokens)) {
        // A switch takes the next argument even when that is another switch, and a missing value
        // reads as "". An empty value in the middle does not stop parsing, because only the loop's
        // own argument is tested.
        if (argument == "/a") {
            m_modulePath = NextArgument(tokens);
        } else if (argument == "/f") {
            std::string path = NextArgument(tokens);
            std::string description = NextArgument(tokens);
            m_files.push_back({path, description, true});
        } else if (argument == "/s") {
            m_eventDefinitionKey = NextArgument(tokens);
        } else if (argument == "/r") {
            AddRegistryExport(NextArgument(tokens));
        } else if (argument == "/t") {
            m_eventType = LeadingNumber(NextArgument(tokens));
        } else if (argument == "/ar") {
            m_restart = true;
            m_restartCommandLine = NextArgument(tokens);
        }
    }
}

void CReportState::AddRegistryExport(const std::string& request) {
    std::string path;
    // The unique file only reserves a name. It is closed and removed so that ExportRegistryKey
    // creates the file itself, and the path is listed even when the export fails and no file
    // exists.
    int fd = CreateUniqueTempFile(path, "registry", "txt");
    if (fd < 0)
        return;
    close(fd);
    unlink(path.c_str());
    ExportRegistryKey(request, path);
    m_files.push_back({path, "Registry Tree", true});
}

void CReportState::CurrentTime(std::uint32_t& seconds, std::uint32_t& milliseconds) {
    const LocalTime now = TheClock().NowLocal();
    seconds = static_cast<std::uint32_t>(SecondsSince1970(now));
    milliseconds = static_cast<std::uint32_t>(now.millisecond);
}

void CReportState::ReadEventDefinition() {
    if (m_eventDefinitionKey.empty())
        return;
    CSettings settings;
    settings.SetId(kSettingsId);
    settings.SetKey(HKEY_CURRENT_USER, m_eventDefinitionKey);
    settings.SetGlobalsKey(HKEY_CURRENT_USER, m_eventDefinitionKey + "Globals");
    settings.Load();

    for (int n = 0;; ++n) {
        // Requests are read from reg_key_0 upward until the first empty one, so a gap ends the
        // list. Files stop at the first index whose name or description is empty.
        std::string request = settings.GetString("RegistryKeys\\reg_key_" + std::to_string(n));
        if (request.empty())
            break;
        AddRegistryExport(request);
    }
    for (int n = 0;; ++n) {
        std::string name = settings.GetString("Files\\file_name_" + std::to_string(n));
        std::string description = settings.GetString("Files\\file_description_" + std::to_string(n));
        if (name.empty() || description.empty())
            break;
        m_files.push_back({name, description, true});
    }
    // ModuleName replaces any "/a" module path, even when the setting is empty.
    m_modulePath = settings.GetString("ModuleName");

    // With AutoRestart off, m_restart stays as "/ar" left it.
    if (settings.GetDWord("AutoRestart") == 0)
        return;
    m_restart = true;
    m_restartCommandLine = settings.GetString("AutoRestartCmdLine");
    DWORD minDelay = settings.GetDWord("AutoRestartMinDelay");
    if (minDelay == 0) {
        m_restart = false;
        return;
    }
    DWORD storedSeconds = settings.GetDWord("AutoRestartLastRestartSec");
    DWORD storedMs = settings.GetDWord("AutoRestartLastRestartMS");
    std::uint32_t seconds = 0, ms = 0;
    CurrentTime(seconds, ms);
    if (storedSeconds != 0) {
        // Elapsed milliseconds: stored 1000 s 900 ms and now 1002 s 100 ms give 2*1000+100-900 =
        // 1200, so a delay of 1500 blocks the restart. A stored 0 seconds counts as no earlier
        // restart.
        DWORD elapsed = (seconds - storedSeconds) * 1000u + ms - storedMs;
        if (elapsed < minDelay)
            m_restart = false;
    }
    // The time is stored whether or not this restart is allowed, so the delay counts from the
    // latest decision.
    settings.SetDWord("AutoRestartLastRestartSec", seconds, 0);
    settings.SetDWord("AutoRestartLastRestartMS", ms, 0);
    settings.Save(3);
}

bool CReportState::ReadModuleVersion() {
    CFileVersionInfo info;
    m_hasVersion = !m_modulePath.empty() && info.Create(m_modulePath);
    if (!m_hasVersion)
        return false;
    m_applicationName = info.GetFileDescription();
    if (m_applicationName.empty())
        m_applicationName = info.GetProductName();
    m_versionText = VersionText(info);
    m_banner = BannerText(m_applicationName, m_eventType);
    m_items.Set("Application", m_applicationName);
    m_items.Set("Application Version", m_versionText);
    return true;
}

void CReportState::CollectSystemInformation() {
    m_items.Collect();
    m_sendSystemInfo = true;
    m_items.WriteSysinfoFile();
    std::vector<std::string> paths;
    for (const auto& file : m_files)
        paths.push_back(file.path);
    // The archive takes every listed file whatever its send flag, plus the items file when one was
    // written.
    if (!m_items.GetSysinfoPath().empty())
        paths.push_back(m_items.GetSysinfoPath());
    m_previewArchive = BuildReportZip("temprept", paths);
}

bool CReportState::StartRestart() {
    if (m_modulePath.empty())
        return false;
    // The module path comes first, as argv[0], followed by the split restart arguments.
    std::vector<std::string> argv{m_modulePath};
    for (auto& argument : SplitArguments(m_restartCommandLine))
        argv.push_back(argument);
    platform::CProcess process;
    if (!process.Start(argv))
        return false;
    process.Close(); // it runs on by itself
    return true;
}

void CReportState::DeleteReportFiles() {
    for (const auto& file : m_files)
        if (!file.path.empty())
            unlink(file.path.c_str());
    if (!m_restart && !m_previewArchive.empty())
        unlink(m_previewArchive.c_str());
}
