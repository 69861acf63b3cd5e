#pragma once
// What the live image replies and the applet status ask of parts of the camera that come with work
// of their own: the crossbar's head state and zoom, and the voice thread's call state.
// CTransparentWnd implements it with the zoom manager's head state and zoom (as the remote head
// requests see them) and the voice thread it owns; tests put their own in its place with
// CTransparentWnd::SetImagePeers.
// UI thread only.

class IImagePeers {
public:
    virtual ~IImagePeers() = default;

    // 1 when the head is ready.
    virtual int GetHeadState() = 0;
    // The zoom in percent.
    virtual double GetZoom() = 0;
    // Posts the status query to the voice thread and answers the call state it kept from its last
    // query (0: no call).
    virtual int QueryVoiceState() = 0;
};
