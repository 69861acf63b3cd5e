#pragma once
// The page "Remote Access": the camera's HTTP port (the command socket takes the next one), the
// fixed free address of the maker's directory, and whether viewers without a password may view, or
// view and control. Free ports are proposed by a worker thread while the page is open.
//
// A port is decimal 1 to 65534 (the command socket needs the next one); anything else is refused
// when the page is left and, since Apply skips that check, first in the apply step, which then
// stores nothing. Ports compare as numbers ("09000" is 9000). The lists of used ports are shared
// by every camera and edited under the port mutex. A port the servers cannot move to after all
// (taken between the check and the move) is said as a refused one: they stay where they listen.

#include "settings/PopulateAvailableHttpPortsThread.h"
#include "settings/SettingsTreePropPage.h"

#include <memory>
#include <string>
#include <vector>

class CSettings;
class QComboBox;

class CSettingsRemoteAccess : public CSettingsTreePropPage, public IAvailablePortsPage {
    Q_OBJECT
public:
    explicit CSettingsRemoteAccess(ISettingsHost* host);
    ~CSettingsRemoteAccess() override;

    BOOL OnInitDialog() override;
    BOOL OnKillActive() override;
    BOOL OnApply() override;
    void OnOK() override;

    // Builds and shows the free address; FALSE when the installation identifier cannot be had.
    BOOL BuildFreeAddress();
    const std::string& GetFreeAddress() const { return m_freeAddress; }
    void OnCheckAvailability();
    void OnCopy();

    // The port worker's calls, on the page's thread.
    void AddPortText(const std::string& text) override;
    void SetStatusText(const std::string& text) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::string PortText() const;
    void OnPortText(const std::string& text);
    // The port text as a port: 1 to 65534, else 0 after the refusal's message box.
    int CheckedPort();
    // The port text as a port the servers can move to: in range, and the stored port or one no
    // other program holds; else 0 after the refusal's message box.
    int CheckedFreePort();
    // The apply step; false when the port is refused or the servers could not move to it (the
    // page then stays modified).
    bool Store();
    void StopWorker();

    CSettings* m_section = nullptr;
    std::string m_freeAddress;
    std::shared_ptr<CPortListPage> m_link;
    std::unique_ptr<CPopulateAvailableHttpPortsThread> m_worker;
};

// The number of a port text: decimal digits (blanks around them allowed) giving 1 to 65534, else 0.
int ParsePortText(const std::string& text);
// The list without the entries that equal port as numbers; an entry between two others leaves one
// "," ("9000,9010,9020" less 9010 is "9000,9020").
std::string RemovePortEntry(const std::string& list, int port);
