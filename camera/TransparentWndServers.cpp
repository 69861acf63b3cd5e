// The HTTP server and the command socket are CServers' (camera/Servers.h): the window starts them,
// and prepares the web root for them.
#include "camera/TransparentWnd.h"

#include "camera/LiveImages.h"

#include <algorithm>
#include <filesystem>

BOOL CTransparentWnd::StartServers() {
    return m_servers->StartServers() ? TRUE : FALSE;
}

void CTransparentWnd::PrepareWebRoot() {
    // The live images' folder, made when missing; the ring deletes and names its files there.
    std::error_code error;
    std::filesystem::create_directories(TempFolder(), error);
    m_liveImages->ImageRing().SetFolder(TempFolder());
    const auto boardSize = std::filesystem::file_size(GetWebRoot() + "/MessageBoard/messages.txt", error);
    m_messageBoardSize = error ? 0 : static_cast<int>(std::min<std::uintmax_t>(boardSize, 0x7FFFFFFF));
}
