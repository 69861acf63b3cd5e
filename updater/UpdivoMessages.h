#pragma once
// What the download thread tells the tray window (platform::PostMessage; never waits).

#include "platform/Messages.h"

namespace updivo {

// lParam = the job's index: its installer verified and lies under its final name.
inline constexpr UINT WM_INSTALLER_READY = WM_USER + 3;
// wParam = percent of the installer received.
inline constexpr UINT WM_DOWNLOAD_PROGRESS = WM_USER + 4;
// lParam = the job's index: the installer that was already there did not verify and is gone, so
// the download is offered after all.
inline constexpr UINT WM_OFFER_DOWNLOAD = WM_USER + 5;

} // namespace updivo
