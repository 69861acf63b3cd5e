#pragma once
// The notification thread of the head service client: serves the client's pipe, where the service
// tells about head devices. Each message keeps the client's device channel in step with the device
// it uses and is posted as a HeadDeviceStatus to every window registered with the client.

#include "head/PipeCommunicatorThread.h"

#include <string>

class CTiltraxSvcSvrClient;

class CTiltraxClientThread : public CPipeCommunicatorThread {
public:
    CTiltraxClientThread(std::string pipeName, CTiltraxSvcSvrClient* client);
    ~CTiltraxClientThread() override;

    // 0 handled; -1 rejected (no or wrong prefix, no handle), with the reason appended to the text.
    int OnMessage(char* buffer) override;

protected:
    DWORD ThreadHandler() override;

private:
    std::string m_pipeName;
    CTiltraxSvcSvrClient* m_client = nullptr;
};
