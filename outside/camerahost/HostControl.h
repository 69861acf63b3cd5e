#pragma once
// `camera-host ctl CAMERA COMMAND [ARGUMENT...]`: asks the host that runs CAMERA to do something as
// the panel would, and prints the outcome. Commands:
//   send CODE [ARG]        the cell sends the record CODE to the camera with the cell's time-out for
//                          it (100 ms for 16 and 19, else 500 ms); ARG is the text, for 16 the owner
//                          window ("host" for the cell, a number, or none for 0). Prints "reply <n>"
//                          or "no reply".
//   forge CODE [ARG]       this process sends the record itself, naming the cell's window as the
//                          sender (what the camera must refuse). Prints as send.
//   rights MODE            what follows a rights request: grant, refuse, none (nothing is set) or
//                          one (the answer 1 of a panel without rights)
//   event granted|refused  sets that rights event now
//   relations SPEC         rewrites the relations table ("NAME", "NAME>SLAVE,...", "NAME<", by ";")
//   status NAME 0|1        a master's status byte in the current bank
//   flag PATH 0|1          the low flag of the pair of PATH's file system
//   hold MS                the host holds the relations mutex for MS milliseconds
//   destroy                the cell goes (the host ends after its camera)
// Other commands print "ok" or "failed". Exit code 0 when the command was carried out, 1 when not,
// 2 when no host runs CAMERA. Waits at most kControlWaitMs for the host.

#include "platform/WinTypes.h"

#include <string>
#include <vector>

namespace camerahost {

inline constexpr UINT kControlWaitMs = 30000;

int RunControl(const std::vector<std::string>& arguments);

} // namespace camerahost
