#pragma once
// The command line as one text, read the way the camera program reads it: a key is found by plain
// substring search anywhere in the line, and its value runs to the next blank.

#include "common/InstanceName.h"

#include <string>

// Sets the process's command line (the arguments joined with single blanks).
void SetCommandLine(std::string line);
const std::string& GetCommandLine();

// FALSE when the key does not occur; else TRUE with the text after its first occurrence up to the
// first blank (possibly empty).
bool GetCommandLineValue(const std::string& key, std::string& value);

// Traces in the printf manner that the camera program discards; returns 1.
int DebugTrace(const char* format, ...);
