#pragma once
// The in-process tracker: the software back end of the vision device. It answers the 100-byte
// command blocks from a table of ten object and overlay slots, and on every camera frame brings each
// object up to date (by colour or by motion) and draws the overlays into the frame.
//
// Threads: frames come on the capture library's thread, commands on the user interface thread and
// the motion timer's thread. One lock covers the slots, the detector and the parameter block; a
// frame pass holds it for the whole frame. The head's position, which the motion detector needs, is
// asked of the head engine before the lock is taken, at most once per analysis, and the engine asks
// the head service only while the head can have moved (HeadWatchPosition).

#include "head/MotionDetector.h"
#include "platform/WinTypes.h"

#include <functional>

// The block (read, then overwritten with the reply), its size and the byte count of the reply. 1
// when the block was taken, also when it did nothing; 0 for a block of another size than 100 (the
// count is then 0). DRAW_OVERLAY_TEXT keeps a copy of the text (at most 255 bytes).
int SoftTrackingCommand(void* block, int size, int* bytes, const char* text = nullptr);
// One camera frame (bottom-up 24-bit rows), drawn into in place. The second value is not used. A
// null or empty frame is ignored (0) and the sizes stay as they were.
int SoftTrackingFrame(BYTE* frame, int unused, int width, int height);
// The same, telling watcher of every row before the first drawing into it.
int SoftTrackingFrame(BYTE* frame, int width, int height, ITrackRowWatcher* watcher);

// Listeners told at the end of every frame pass after which a tracked object reports motion (a
// result of -2, or above 0): for a watcher that would otherwise look every few milliseconds. Called
// on the capture thread outside the tracker's lock; must not block. Removing one waits for a call of
// it in progress. Ids are never 0.
int SoftTrackingAddMotionListener(std::function<void()> listener);
void SoftTrackingRemoveMotionListener(int id);

// The motion detector's grid as of its last restart.
MotionGridInfo SoftTrackingMotionGrid();
