#pragma once
// What the reporter's threads tell their windows (platform::PostMessage / SendMessage).

#include "platform/Messages.h"

// To the progress dialog: wParam = percent sent.
inline constexpr UINT WM_REPORT_PROGRESS = WM_USER + 1;
// To the progress dialog: the report was not sent. Its success is WM_CLOSE.
inline constexpr UINT WM_REPORT_FAILED = WM_USER + 2;
// To the report dialog, sent: wParam = result code of the update check, lParam = a const
// std::string* with the reply body, valid only during the call.
inline constexpr UINT WM_UPDATE_CHECK_RESULT = WM_USER + 3;

// The user agent of the reporter's requests.
inline constexpr const char* kReporterUserAgent = "Corvanta Notifex 1.0";
