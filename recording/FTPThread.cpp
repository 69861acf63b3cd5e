#include "recording/FTPThread.h"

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
