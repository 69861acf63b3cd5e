#pragma once
// Lines typed on the program's console, taken without waiting: a caller on the user interface thread
// asks on each of its ticks and goes on with its work only once a whole line has come, so messages
// are answered while nobody types. Only a terminal counts as a console; a pipe, a file or a closed
// standard input is none.

namespace platform {

// Standard input is a terminal.
bool ConsoleIsTerminal();

// true when a whole line has come on the console since the last line taken (the line is consumed);
// false at once while none has. Without a console: always true, nothing is read.
bool TakeConsoleLine();

} // namespace platform
