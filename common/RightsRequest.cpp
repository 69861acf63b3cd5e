/*
 * Sends a rights request to a panel window and waits on two named events for its answer.
 * RequestRights refuses at once when g_pending or the cross-process mutex is taken. It resets both
 * events, sends the block, and only then waits. The Pending guard clears the flag and unlocks the
 * mutex on every return path. WaitForRights pumps events while it waits, so g_pending must refuse
 * any request started from inside that loop.
 */
#include "common/RightsRequest.h"

#include "common/PanelCommandBlock.h"
#include "platform/MessageBox.h"
#include "platform/Messages.h"
#include "platform/NamedMutex.h"

namespace {

// A request of this process waits (its wait runs the event loop, which may start another).
bool g_pending = false;

} // namespace

BOOL RequestRights(const RightsRequest& request) {
    if (g_pending)
        return FALSE;
    platform::CNamedMutex lock;
    if (lock.Create(kRightsRequestMutex) != ERROR_SUCCESS)
        return FALSE;
    // A zero wait: a request held elsewhere fails this one at once. WAIT_ABANDONED means the last
    // holder exited, and the mutex is held all the same.
    const DWORD taken = lock.Lock(0);
    if (taken != WAIT_OBJECT_0 && taken != WAIT_ABANDONED)
        return FALSE;
    g_pending = true;
    struct Pending {
        platform::CNamedMutex& lock;
        ~Pending() {
            g_pending = false;
            lock.Unlock();
        }
    } pending{lock};

    platform::CNamedEvent granted, refused;
    if (granted.Create(kRightsGrantedEvent, true, false) != ERROR_SUCCESS ||
        refused.Create(kRightsRefusedEvent, true, false) != ERROR_SUCCESS) {
        platform::MessageBox(0, "Cannot create event!", request.caption, MB_OK);
        return FALSE;
    }
    granted.Reset();
    refused.Reset();
    PanelCommandBlock block;
    InitPanelCommandBlock(block);
    block.code = kRightsCode;
    SetPanelText(block, request.text);
    // Any reply other than kRightsAccepted means no event will be set, so there is nothing to wait
    // for.
    if (SendPanelCommandBlock(request.to, request.from, block, request.replyWaitMs) != kRightsAccepted)
        return FALSE;
    return WaitForRights(granted, refused, request.to) == kRightsGranted ? TRUE : FALSE;
}

int WaitForRights(platform::CNamedEvent& granted, platform::CNamedEvent& refused, HWND asked) {
    platform::CNamedEvent* events[] = {&granted, &refused};
    for (;;) {
        switch (platform::CNamedEvent::WaitAnyPumping(events, kRightsWindowCheckMs)) {
        case WAIT_OBJECT_0:
            granted.Reset();
            return kRightsGranted;
        case WAIT_OBJECT_0 + 1:
            refused.Reset();
            return kRightsRefused;
        case WAIT_TIMEOUT:
            // A panel gone mid-wait never answers: the asker must not stay on without a window.
            if (asked != 0 && !platform::IsWindow(asked))
                return kRightsRefused;
            break;
        default:
            // The program quits: no answer will be taken.
            return kRightsRefused;
        }
    }
}
