// The FTP publishing hosts' window methods, each handed to CFtpPublishing (camera/FtpPublishing.h).

#include "camera/TransparentWnd.h"

#include "camera/FtpPublishing.h"

// Each FTP method here forwards its arguments unchanged to m_ftp and returns its result, so the
// window keeps no FTP state of its own; none checks m_ftp for null, so it must exist before any of
// them is called.
void CTransparentWnd::RunFtpUpload(const std::string& newAddress, int newPort, const std::string& prefix,
                                   int host, int force) {
    m_ftp->RunFtpUpload(newAddress, newPort, prefix, host, force);
}

LRESULT CTransparentWnd::OnFtpDone(WPARAM wParam, LPARAM lParam) {
    return m_ftp->OnFtpDone(wParam, lParam);
}

void CTransparentWnd::ListFiles(const std::string& pattern, std::string& list) {
    m_ftp->ListFiles(pattern, list);
}

BOOL CTransparentWnd::PHPGetFtpServer(const std::string& user, const std::string& address, BOOL console,
                                      int index, std::string& reply) {
    return m_ftp->PHPGetFtpServer(user, address, console, index, reply);
}

BOOL CTransparentWnd::PHPSetFtpServer(const std::string& user, const std::string& address, BOOL console,
                                      int index, const FtpServerValues& values) {
    return m_ftp->PHPSetFtpServer(user, address, console, index, values);
}

// The job comes back by reference from m_ftp, and the index goes on with no range check here.
CFTPThread& CTransparentWnd::GetFtpJob(int index) {
    return m_ftp->GetFtpJob(index);
}

CFtpCommands& CTransparentWnd::GetFtpCommands() {
    return m_ftp->GetFtpCommands();
}

BOOL CTransparentWnd::FtpReportShowing() const {
    return m_ftp->FtpReportShowing();
}

BOOL CTransparentWnd::StartFtpUpload(CFTPThread& job) {
    return m_ftp->StartFtpUpload(job);
}

// IsVideoReady() is narrowed from BOOL to bool, and the temp folder goes as a callback, so it is
// read only if the tick calls it.
void CTransparentWnd::TickFtpJobs(UINT_PTR id) {
    // Through the features in force, which tests replace.
    m_ftp->TickFtpJobs(id, Features(), IsVideoReady() != FALSE, [this] { return TempFolder(); });
}
