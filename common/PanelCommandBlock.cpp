/*
 * Sends the fixed-size record by WM_COPYDATA with a timeout, and on the receiving side checks its
 * size and tag before handing back a pointer into the message's own buffer.
 */
#include "common/PanelCommandBlock.h"

LRESULT SendPanelCommandBlock(HWND to, HWND from, const PanelCommandBlock& block, UINT timeoutMs) {
    // The const_cast is needed because COPYDATASTRUCT's lpData is non-const; the record is only
    // read through it.
    COPYDATASTRUCT data{kPanelCommandData, sizeof block, const_cast<PanelCommandBlock*>(&block)};
    DWORD_PTR result = 0;
    // Both a failed send and a timeout return 0, which looks the same as a handler that answered
    // 0.
    if (!platform::SendMessageTimeout(to, WM_COPYDATA, static_cast<WPARAM>(from),
                                      reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, timeoutMs, &result))
        return 0;
    return static_cast<LRESULT>(result);
}

const PanelCommandBlock* ReadPanelCommandBlock(const COPYDATASTRUCT* data) {
    if (!data || !data->lpData || data->cbData < sizeof(PanelCommandBlock))
        return nullptr;
    const auto* block = static_cast<const PanelCommandBlock*>(data->lpData);
    const std::size_t tagSize = std::strlen(kPanelTag);
    // The strnlen bound keeps the check inside the 100-byte field even without a terminator, and
    // the length test rejects tags that merely start with ours.
    if (strnlen(block->tag, sizeof block->tag) != tagSize || std::memcmp(block->tag, kPanelTag, tagSize) != 0)
        return nullptr;
    return block;
}
