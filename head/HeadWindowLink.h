#pragma once
// The head client's links to windows, in one place: posting a status to a window, an error box from
// the notification thread, and the head chooser. Each is a settable function: posting and the box
// go to the platform's PostMessage and MessageBox unless set otherwise (tests put recorders there);
// the chooser does nothing until the program installs the dialog (InstallHeadChooserDialog), so
// the core library needs no widgets of its own.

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

// Each setter with an empty function restores the default. Callable from any thread.
void SetHeadPostMessage(HeadPostMessageFn post);
void SetHeadMessageBox(HeadMessageBoxFn box);
void SetHeadChooser(HeadChooserFn chooser);

// What the client calls.
BOOL HeadPostMessage(std::int32_t window, UINT message, std::uintptr_t wParam, std::intptr_t lParam);
int HeadMessageBox(const std::string& text, const std::string& caption, UINT type);
void RunHeadChooser(CTiltrax* client);
