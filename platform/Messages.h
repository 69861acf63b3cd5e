#pragma once
// Window messages between the threads and processes of one data root (PostMessage, SendMessage,
// SendMessageTimeout, WM_COPYDATA, RegisterWindowMessage, IsWindow, SetTimer):
//   - a window is any QObject given an id with CMessageWindow; the id is valid in every process of
//     the data root and its messages run the window's procedure on the object's thread;
//   - PostMessage never blocks: it queues (FIFO per target) and answers FALSE for a window that is
//     gone; SendMessage calls the procedure directly on the window's own thread and otherwise blocks
//     until the procedure ran there, returning its result;
//   - a thread blocked in a send goes on serving messages sent to its own windows, so two threads
//     or processes that send to each other at once never deadlock, and a procedure may run a nested
//     event loop (a modal dialog);
//   - WM_COPYDATA copies its bytes (at most kMaxCopyData) to the receiver, which learns the sending
//     process from the kernel (MessageSenderPid), not from the sender's word;
//   - timers run on the window's thread as WM_TIMER, also inside modal loops and waits that pump.
// See docs/windows-and-messages.md.

#include "platform/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

class QObject;

inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_COPYDATA = 0x004A;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT WM_APP = 0x8000;

// SendMessageTimeout flags. SMTO_BLOCK: the caller serves no other sends while it waits.
inline constexpr UINT SMTO_NORMAL = 0x0000;
inline constexpr UINT SMTO_BLOCK = 0x0001;
inline constexpr UINT SMTO_ABORTIFHUNG = 0x0002;

// The lParam of WM_COPYDATA: the receiver's copy is valid for the duration of the call.
struct COPYDATASTRUCT {
    ULONG_PTR dwData;
    DWORD cbData;
    void* lpData;
};

namespace platform {

// A window's procedure: runs on the window's thread and returns the message's result.
using WindowProcedure = std::function<LRESULT(UINT message, WPARAM wParam, LPARAM lParam)>;

inline constexpr std::size_t kMaxCopyData = 65536;

// TRUE while the window exists: not destroyed, and its process alive.
BOOL IsWindow(HWND window);
// The process that owns the window; 0 when it is gone.
std::int32_t GetWindowProcessId(HWND window);
// The window system's id (an X11 window) that a window of this process shows as, for another
// process to embed it or to own a dialog by it: recorded by the window's process (FALSE for a
// window of another process or an id not in use), read by any (0 when none is recorded or the
// window is gone).
BOOL SetWindowNativeId(HWND window, std::uint32_t nativeId);
std::uint32_t GetWindowNativeId(HWND window);

// The same id in 0xC000..0xFFFF for the same name (compared without regard to ASCII case) in every
// process of the data root; different names get different ids. 0 for an empty name, one longer
// than 255 bytes, or when all 16384 ids are taken.
UINT RegisterWindowMessage(std::string_view name);

// Queues the message for the window's thread and returns at once (never waits: what a full socket
// cannot take waits in this process's queue). FALSE for a window that is gone or a process whose
// queue is full; WM_COPYDATA cannot be posted.
BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Runs the window's procedure and returns its result; 0 when the window is gone. Waits without a
// time limit, as on Windows, until the procedure has run or the window, its thread or its process
// goes; sends to the calling thread's own windows are served meanwhile. SendMessageTimeout bounds
// the wait.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// As SendMessage, but gives up after timeoutMs (INFINITE waits): nonzero when the procedure ran
// (its result in *result), 0 on time-out or when the window is gone or went while the call waited.
// A procedure that finishes after the time-out still runs to its end; its result is dropped. Waits at
// most timeoutMs.
LRESULT SendMessageTimeout(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags,
                           UINT timeoutMs, DWORD_PTR* result);

// The process that sent the message now being handled on this thread (this process's own pid for
// messages from within it); 0 outside a window procedure.
std::int32_t MessageSenderPid();

// Starts the window's timer with that id, or restarts it with the new period when it runs: WM_TIMER
// with wParam = id every elapseMs (at least 10 ms) on the window's thread; ticks that the thread
// could not take in time are merged into one. Only on the window's own thread. Nonzero on success.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapseMs);
// Stops the timer; FALSE when it does not run. Only on the window's own thread.
BOOL KillTimer(HWND window, UINT_PTR id);

// The id of an object that CMessageWindow made a window (0 for none), and back, within this process.
HWND WindowOf(const QObject* object);
QObject* WindowObject(HWND window);

} // namespace platform
