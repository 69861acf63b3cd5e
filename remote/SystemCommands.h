#pragma once
// CSystemCommands: the administration codes of the camera's pages: "BG" (system information), "GU"
// (the viewers' address), "PI" and "pi" (network addresses; the published address and port), "GD",
// "SD", "sd" (the panel's start at logon), "Gd", "Sd", "Sr" (automatic logon, automatic-reboot
// flag), "GZ", "SZ" (capture size), "CC", "CD", "NF" (settings sheet pages, a notice). Every code
// needs a session of the group "admin".
//
// "pi" takes only a dotted IPv4 address and a port of 1 to 65535: the address goes into replies and
// pages as it stands, and a port out of range would bind another. Anything else answers
// "Succ=FALSE\n" and changes nothing. The logon password of "Sd" is handed on and never kept,
// logged or echoed here.
//
// UI thread only. Waits: "SZ" 100 sleeps 200 ms on the UI thread (nothing else is served meanwhile).

#include "webserver/PHPCommandHandlers.h"

#include "platform/WinTypes.h"

#include <string>

class CPHPRequestSocket;
class ISystemCommandWindow;

class CSystemCommands {
public:
    static constexpr int kFullAutoMs = 200;

    explicit CSystemCommands(ISystemCommandWindow& window) : m_window(window) {}

    bool Handle(const PHPCommand& command, CPHPRequestSocket& socket);

    BOOL PHPGetSystemInfo(const std::string& user, const std::string& address, BOOL console,
                          std::string& reply);
    BOOL PHPGetPublicUrl(const std::string& user, const std::string& address, BOOL console,
                         std::string& reply);
    BOOL PHPGetNetworkInfo(const std::string& user, const std::string& address, BOOL console,
                           std::string& reply);
    BOOL PHPSetNetworkAddress(const std::string& user, const std::string& address, BOOL console,
                              const std::string& newAddress, int newPort);
    BOOL PHPGetPanelAutostart(const std::string& user, const std::string& address, BOOL console,
                              std::string& reply);
    BOOL PHPTogglePanelAutostart(const std::string& user, const std::string& address, BOOL console,
                                 const std::string& arguments);
    BOOL PHPEnablePanelAutostart(const std::string& user, const std::string& address, BOOL console,
                                 const std::string& arguments);
    BOOL PHPGetAutoLogon(const std::string& user, const std::string& address, BOOL console,
                         std::string& reply);
    BOOL PHPToggleAutoLogon(const std::string& user, const std::string& address, BOOL console,
                            const std::string& logonUser, const std::string& logonPassword);
    BOOL PHPToggleAutoReboot(const std::string& user, const std::string& address, BOOL console);
    BOOL PHPGetVideoSize(const std::string& user, const std::string& address, BOOL console,
                         std::string& reply);
    BOOL PHPSetVideoSize(const std::string& user, const std::string& address, BOOL console,
                         const std::string& sizeIndex);
    // "CC" and "CD": the settings sheet opens at the camera's or the head's page; "NF": a notice the
    // window does not answer.
    BOOL PHPChangeCamera(const std::string& user, const std::string& address, BOOL console);
    BOOL PHPChangeHead(const std::string& user, const std::string& address, BOOL console);
    BOOL PHPOnlineClicked(const std::string& user, const std::string& address, BOOL console);
    BOOL PHPPostToWindow(const std::string& user, const std::string& address, BOOL console,
                         const char* message, WPARAM wParam, LPARAM lParam);

private:
    ISystemCommandWindow& m_window;
};

// A dotted IPv4 address of four decimal parts 0 to 255 and nothing else.
bool IsDottedIPv4(const std::string& text);
