#pragma once
// The head client's links to windows, in one place: posting a status to a window, an error box from
// the notification thread, and the head chooser. Each is a settable function whose default does
// nothing, so the core library needs no window layer and no widgets. The program points them at
// the platform's PostMessage and MessageBox and at the chooser dialog (InstallHeadChooserDialog);
// tests put recorders there.

#include "platform/WinTypes.h"

#include <cstdint>
#include <functional>
#include <string>

class CTiltrax;

// A window id as every process of the data root knows it, and PostMessage's parameters.
using HeadPostMessageFn =
    std::function<BOOL(std::int32_t window, UINT message, std::uintptr_t wParam, std::intptr_t lParam)>;
// A message box without owner window: text, caption and type (buttons | icon); returns the button.
using HeadMessageBoxFn = std::function<int(const std::string& text, const std::string& caption, UINT type)>;
// Runs the head chooser modally for the client.
using HeadChooserFn = std::function<void(CTiltrax* client)>;

// MB_OK | MB_ICONERROR of the message box layer.
inline constexpr UINT kHeadErrorBoxType = 0x00000010;

// Each setter with an empty function restores the default. Callable from any thread.
void SetHeadPostMessage(HeadPostMessageFn post);
void SetHeadMessageBox(HeadMessageBoxFn box);
void SetHeadChooser(HeadChooserFn chooser);

// What the client calls: FALSE, 0 and nothing while no function is set.
BOOL HeadPostMessage(std::int32_t window, UINT message, std::uintptr_t wParam, std::intptr_t lParam);
int HeadMessageBox(const std::string& text, const std::string& caption, UINT type);
void RunHeadChooser(CTiltrax* client);
