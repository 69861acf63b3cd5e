// The main window as the settings pages' host: the program's head client and zoom manager, the
// port proposals, the account store's identifier and the maker's directory.
#include "camera/TransparentWnd.h"

#include "camera/OcelApp.h"
#include "camera/SettingsTable.h"
#include "remote/AccountStore.h"

CTiltrax* CTransparentWnd::GetTiltrax() {
    COcelApp* app = CurrentApp();
    return app ? app->HeadClient() : nullptr;
}

CPTZCrossbar* CTransparentWnd::GetPTZCrossbar() {
    COcelApp* app = CurrentApp();
    return app ? app->ZoomManager() : nullptr;
}

int CTransparentWnd::FindFreePort(int previous) {
    return m_windowSettings.Settings() ? ::FindFreePort(*m_windowSettings.Settings(), previous) : 0;
}

bool CTransparentWnd::GetInstallationId(std::string& id) {
    if (!ReadAccountStore())
        return false;
    id = GetAccountStoreInstallationId();
    return true;
}

std::string CTransparentWnd::GetDirectoryHost() const {
    const MakerEndpoint maker = DirectoryHost();
    return maker.port == 80 ? maker.host : maker.host + ":" + std::to_string(maker.port);
}
