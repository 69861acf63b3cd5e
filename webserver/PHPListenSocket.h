#pragma once
// CPHPListenSocket: the listening socket of a CPHPSocketDoc. Each accepted connection becomes a
// CPHPRequestSocket that lives on its own; a peer that is not the camera's user is closed at once.

#include "webserver/ListenSocket.h"

class CPHPSocketDoc;

class CPHPListenSocket : public CListeningSocket {
public:
    explicit CPHPListenSocket(CPHPSocketDoc* doc) : m_doc(doc) {}

protected:
    void OnAccept(int descriptor, const std::string& peer) override;

private:
    CPHPSocketDoc* m_doc;
};
