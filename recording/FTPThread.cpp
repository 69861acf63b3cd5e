#include "recording/FTPThread.h"

#include <system_error>

CFTPThread::~CFTPThread() {
    if (m_thread.joinable())
        m_thread.join();
}

BOOL CFTPThread::Start(UploadProcedure procedure, int) {
    if (!procedure || m_busy.exchange(true))
        return FALSE;
    // The previous upload's thread has ended its procedure; it is collected here.
    if (m_thread.joinable())
        m_thread.join();
    try {
        m_thread = std::thread([this, procedure] {
            procedure(this);
            m_busy = false;
        });
    } catch (const std::system_error&) {
        m_busy = false;
        return FALSE;
    }
    return TRUE;
}

int CFTPThread::SetUploadImage(int flag) {
    int old = m_uploadImage;
    m_uploadImage = flag;
    return old;
}

void CFTPThread::SetImageFile(const char* localFile, const char* remoteName, const char* remoteFolder) {
    if (localFile)
        m_localImage = localFile;
    if (remoteName)
        m_remoteImage = remoteName;
    if (remoteFolder)
        m_remoteFolder = remoteFolder;
}
