#pragma once
// The record the camera (and the player, for rights) and the panel's cell exchange with WM_COPYDATA (dwData
// 14, 1128 bytes, little-endian): a code, the tag "Skeyra-Lumivue-Gridvue" and a text whose form depends on
// the code (a "%d" number for 0, 3 and 15; a word for 9; one byte 0 or 1 for 17 and 18; a 4-byte window id
// for 16).

#include "platform/Messages.h"
#include "platform/WinTypes.h"

#include <cstdint>
#include <cstring>
#include <string>

#pragma pack(push, 1)
struct PanelCommandBlock {
    std::int32_t code;
    char tag[100];
    char text[1024];
};
#pragma pack(pop)
static_assert(sizeof(PanelCommandBlock) == 1128);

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
