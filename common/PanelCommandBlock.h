#pragma once
// The record the camera (and the player, for rights) and the panel's cell exchange with WM_COPYDATA (dwData
// 14, 1128 bytes, little-endian): a code (PanelCode), the tag "Skeyra-Lumivue-Gridvue" and a text whose
// form depends on the code. The camera, the panel's cell and camera-host (the cell's stand-in) all take
// the record, its codes and its tag from here.

#include "platform/Messages.h"
#include "platform/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// The codes of the record; the values travel between processes and never change.
enum class PanelCode : std::int32_t {
    // From the camera to its cell.
    Greeting = 0,    // text: the camera's display window id, "%d"; the cell embeds that window
    Port = 3,        // text: the camera's HTTP port, "%d"
    Focus = 9,       // text: "set_focus" or "kill_focus"
    Rights = 15,     // also from the player; text: "track" (the player) or the display window id
    ZoomUsable = 17, // text: one byte, 1 when the zoom buttons apply
    FullScreen = 18, // text: one byte, the camera's full-screen state
    UserQuit = 21,   // no text: the camera's user quit it, so its end is asked for (not restarted)
    // From the cell to its camera.
    Nothing = 6,
    Menu = 7,             // the logo button: the camera's menu
    Stop = 8,             // close the camera
    Activate = 10,        // the cell was clicked: the video takes the focus
    Settings = 16,        // text: the settings sheet's owner window, an int32 (0: none)
    ResetFullScreen = 19, // another cell's camera went full screen
    ToggleFullScreen = 20,
};

// The code as it is stored in the record's field.
constexpr std::int32_t PanelCodeValue(PanelCode code) {
    return static_cast<std::int32_t>(code);
}

#pragma pack(push, 1)
struct PanelCommandBlock {
    std::int32_t code;
    char tag[100];
    char text[1024];
};
#pragma pack(pop)
static_assert(sizeof(PanelCommandBlock) == 1128);
static_assert(offsetof(PanelCommandBlock, tag) == 4 && offsetof(PanelCommandBlock, text) == 104);

inline constexpr const char* kPanelTag = "Skeyra-Lumivue-Gridvue";
inline constexpr ULONG_PTR kPanelCommandData = 14;

// Code 0, the tag, an empty text.
inline void InitPanelCommandBlock(PanelCommandBlock& block) {
    std::memset(&block, 0, sizeof block);
    std::strncpy(block.tag, kPanelTag, sizeof block.tag - 1);
}

// The text's bytes, at most 1023 of them, and a terminating zero.
inline void SetPanelText(PanelCommandBlock& block, const std::string& text) {
    const std::size_t n = text.size() < sizeof block.text - 1 ? text.size() : sizeof block.text - 1;
    std::memcpy(block.text, text.data(), n);
    block.text[n] = '\0';
}

// Sends the record from the window `from` to the window `to` and returns the answer; 0 when the
// window is gone or gave no answer within timeoutMs (the late answer is dropped). Waits at most
// timeoutMs.
LRESULT SendPanelCommandBlock(HWND to, HWND from, const PanelCommandBlock& block, UINT timeoutMs);

// The record carried by a received WM_COPYDATA: null unless it holds at least the 1128 bytes of a
// record and the tag, up to its terminator within the 100 bytes of the field, is ours. dwData is
// not looked at.
const PanelCommandBlock* ReadPanelCommandBlock(const COPYDATASTRUCT* data);
