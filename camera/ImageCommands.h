#pragma once
// The command socket's codes of the pictures and the archive: "OI" (a live image for the page),
// "TM" (the message board's snapshots), "GA", "SA", "gA", "sA" (the capture settings) and "GI"
// (the archive query). Each reads its fields, calls the main window and leaves its one-line reply
// in the socket. UI thread only.

#include "webserver/PHPCommandHandlers.h"

class CTransparentWnd;

// Runs the code's handler; false for a code that is not one of these.
bool HandleImageCommand(CTransparentWnd& window, const PHPCommand& command, CPHPRequestSocket& socket);
