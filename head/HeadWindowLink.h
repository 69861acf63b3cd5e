#pragma once
// The head chooser link: what use_device(-4) runs. The core library has no widgets of its own, so
// the chooser does nothing until the program installs the dialog (InstallHeadChooserDialog in
// head/DialogSelectVelk.h). Statuses and error boxes need no link: the client posts them with
// platform::PostMessage and shows them with platform::MessageBox.

#include <functional>

class CTiltrax;

// Runs the head chooser modally for the client.
using HeadChooserFn = std::function<void(CTiltrax* client)>;

// An empty function removes the chooser. Callable from any thread.
void SetHeadChooser(HeadChooserFn chooser);

// What the client calls.
void RunHeadChooser(CTiltrax* client);
