#pragma once
// The camera program's private window messages and the timer ids of its main window, named by text
// and turned into numbers (0xC000..0xFFFF, the same for the same name in every process) once at
// start-up. RegMsg(name) gives the number of one of them.

#include "platform/WinTypes.h"

#include <string_view>
#include <vector>

// Every name, in registration order.
const std::vector<const char*>& RegisteredMessageNames();

// The names whose numbers are the ids of the main window's timers (the skinned window's cursor
// timer among them), in the order its timer handler tries them.
const std::vector<const char*>& MainWindowTimerNames();

// Registers every name (again registering a name returns its number, so this is idempotent).
void RegisterMessages();

// The number of a registered name; 0 for a name that is not in the table or not registered yet.
UINT RegMsg(std::string_view name);
