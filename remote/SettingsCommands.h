#pragma once
// CSettingsCommands: the settings codes of the camera's pages: "P0", "P1", "P2" (the settings reply
// of the current, as-loaded or default values), "MP" (one key changed and applied at once), "CP"
// (current values back to the as-loaded ones or the defaults, saved), "gf" and "sf" (the remote
// viewers' frame rate and time-out), "SU" (the time-stamp suffix) and "GO", "SO", "GM" (accepted,
// always failing). Each but the last three needs a session of the group "admin".
//
// "MP" writes as the pages ask, with three bounds: a decimal that is not a finite number changes
// nothing, and neither do degrees per image outside (0, 180), which the view geometry divides by;
// the speed reaches the tracking gains only through the engine's bounded setter.
//
// UI thread only; nothing waits.

#include "webserver/PHPCommandHandlers.h"

#include "platform/WinTypes.h"

#include <string>
#include <vector>

class CPHPRequestSocket;
class ISystemCommandWindow;

class CSettingsCommands {
public:
    explicit CSettingsCommands(ISystemCommandWindow& window) : m_window(window) {}

    // Runs the code's handler and leaves the reply in the socket; false for a code that is not one
    // of these.
    bool Handle(const PHPCommand& command, CPHPRequestSocket& socket);

    BOOL PHPGetSettings(const std::string& code, const std::string& user, const std::string& address,
                        BOOL consoleChannel, std::string& reply);
    BOOL PHPSetSettings(const std::string& user, const std::string& address, BOOL consoleChannel,
                        const std::string& valueSet, const std::string& key, const std::string& value);
    BOOL PHPRestoreSettings(const std::string& mode, const std::string& user, const std::string& address,
                            BOOL consoleChannel);
    BOOL PHPGetRemoteSettings(const std::string& user, const std::string& address, BOOL consoleChannel,
                              std::string& reply);
    BOOL PHPSetRemoteSettings(const std::string& user, const std::string& address, BOOL consoleChannel,
                              const std::string& frameRate, const std::string& timeout);
    BOOL SetTimeStampSuffix(const std::string& user, const std::string& address, BOOL consoleChannel,
                            const std::string& suffix);
    // "GO", "SO", "GM": accepted and of no use; each fails and does nothing.
    BOOL PHPUnsupportedGO(const std::string& user, const std::string& address, std::string& reply);
    BOOL PHPUnsupportedSO(const std::vector<std::string>& fields);
    BOOL PHPUnsupportedGM(std::string& reply);

private:
    // One key of "MP" (value normalised).
    void SetKey(const std::string& valueSet, const std::string& key, const std::string& value);

    ISystemCommandWindow& m_window;
};

// The C library's decimal reading of a text (leading blanks, sign, digits, fraction, exponent, "nan",
// "inf"), in the C locale; 0 without a number.
double DecimalValue(const std::string& text);
