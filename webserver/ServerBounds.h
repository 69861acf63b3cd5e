#pragma once
// How much of the process the servers may take at once: bounds below its descriptor limit
// (RLIMIT_NOFILE, the soft value), so that no number of clients takes the descriptors the rest of
// the camera needs (capture, display, panel link, files, logs) or those of the other server.
//
// The bounds hold in descriptors: room is kept first for the rest of the program (an eighth of the
// limit, at least 64, all of a smaller limit), then for the command socket's connections (a
// sixteenth, 8 to 256; one each) and the page runs (a 128th, 2 to 16; each holds up to
// kPageRunDescriptors while it starts); the HTTP connections get what is left, kConnectionDescriptors
// each (at least 8 connections). These floors (40 descriptors) fit beside the rest's room from a
// limit of 104; below, the servers share only what the rest leaves (nothing at 64 or less): up to 8
// HTTP connections first, then up to 2 page runs, each only with a command connection kept for it
// (a page reaches the camera through the command socket), then up to 8 command connections. So the
// servers together never take the rest's room, whatever their connections hold. At the common
// limit of 1024: 384 HTTP connections (768 descriptors), 64 on the command socket, 8 page runs.

struct ServerBounds {
    int httpConnections = 0;
    int commandConnections = 0;
    int pageRuns = 0;
};

// What one page run may hold: its temporary file, the pipes to php-cgi and those of its start.
inline constexpr int kPageRunDescriptors = 8;
// What one HTTP connection may hold: its socket and the file of its reply (or, before its reply, a
// page's temporary file or a look-up's socket). A page's run holds its own (above).
inline constexpr int kConnectionDescriptors = 2;

// The bounds for a descriptor limit.
ServerBounds BoundsForDescriptorLimit(long long limit);
// The process's descriptor limit as it is now (the soft value; an unlimited one as a million).
long long CurrentDescriptorLimit();
// The bounds for the process's limit as it is now.
ServerBounds CurrentServerBounds();
