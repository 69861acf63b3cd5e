#pragma once
// The update checker's role from its command line (the arguments joined by blanks): after each "-"
// or "/", the rest of the line is compared, without regard to case, with "UnregServer",
// "RegServer", "Automation" and "Embedding", so a switch counts only as the last thing on the line.
// "Automation" and "Embedding" make the server; anything else is the tray program.

#include <string>
#include <string_view>

namespace updivo {

enum class Role { Tray, Server, RegServer, UnregServer };

Role ParseCommandLine(std::string_view line);
// argv[1..] joined by single blanks.
std::string JoinArguments(int argc, char** argv);

} // namespace updivo
