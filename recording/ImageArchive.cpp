/*
 * Makes the archive's file object usable from several threads. Each member that works on m_files,
 * except ReportFileError, takes the archive's lock and passes the call straight on, so two such
 * calls on one archive never overlap. The lock is held for a single call only, so another thread
 * may step in between the calls of a sequence such as PrepareFolder, OpenIndex, AddFrame and
 * CloseIndex. The static helpers forward to CArchiveFiles and need no archive. Three process-wide
 * archives are handed out by the functions at the end.
 */
#include "recording/ImageArchive.h"

CImageArchive::CImageArchive() = default;

CImageArchive::~CImageArchive() = default;

void CImageArchive::SetRoot(const std::string& root) {
    // std::lock_guard deduces the mutex type (C++17) and unlocks when the member returns, also
    // when the call throws.
    std::lock_guard lock(m_lock);
    m_files.SetRoot(root);
}

std::string CImageArchive::GetRoot() const {
    std::lock_guard lock(m_lock);
    return m_files.GetRoot();
}

void CImageArchive::SetFolder(const std::string& name) {
    std::lock_guard lock(m_lock);
    m_files.SetFolder(name);
}

std::string CImageArchive::GetFolderPath() const {
    std::lock_guard lock(m_lock);
    return m_files.GetFolderPath();
}

std::string CImageArchive::GetFolderName() const {
    std::lock_guard lock(m_lock);
    return m_files.GetFolderName();
}

std::string CImageArchive::GetDataName() const {
    std::lock_guard lock(m_lock);
    return m_files.GetDataName();
}

BOOL CImageArchive::IsFolder(const std::string& name) const {
    std::lock_guard lock(m_lock);
    return m_files.IsFolder(name);
}

BOOL CImageArchive::FolderExists() {
    std::lock_guard lock(m_lock);
    return m_files.FolderExists();
}

BOOL CImageArchive::FilesExist() const {
    std::lock_guard lock(m_lock);
    return m_files.FilesExist();
}

void CImageArchive::Reset() {
    std::lock_guard lock(m_lock);
    m_files.Reset();
}

void CImageArchive::NewDataName() {
    std::lock_guard lock(m_lock);
    m_files.NewDataName();
}

BOOL CImageArchive::OpenIndex(int report) {
    std::lock_guard lock(m_lock);
    return m_files.OpenIndex(report);
}

BOOL CImageArchive::OpenData() {
    std::lock_guard lock(m_lock);
    return m_files.OpenData();
}

void CImageArchive::CloseIndex() {
    std::lock_guard lock(m_lock);
    m_files.CloseIndex();
}

void CImageArchive::CloseData() {
    std::lock_guard lock(m_lock);
    m_files.CloseData();
}

BOOL CImageArchive::Load() {
    std::lock_guard lock(m_lock);
    return m_files.Load();
}

std::int64_t CImageArchive::UpdateDataLength() {
    std::lock_guard lock(m_lock);
    return m_files.UpdateDataLength();
}

BOOL CImageArchive::PrepareFolder(const std::string& name, BOOL create) {
    std::lock_guard lock(m_lock);
    return m_files.PrepareFolder(name, create);
}

int CImageArchive::AddFrame(int kind, const BYTE* jpeg, std::int64_t length) {
    std::lock_guard lock(m_lock);
    return m_files.AddFrame(kind, jpeg, length);
}

int CImageArchive::GetFrameCount() const {
    std::lock_guard lock(m_lock);
    return m_files.GetFrameCount();
}

int CImageArchive::GetDeletedCount() const {
    std::lock_guard lock(m_lock);
    return m_files.GetDeletedCount();
}

std::int64_t CImageArchive::GetDataLength() const {
    std::lock_guard lock(m_lock);
    return m_files.GetDataLength();
}

void CImageArchive::SetFrameKind(int i, int kind) {
    std::lock_guard lock(m_lock);
    m_files.SetFrameKind(i, kind);
}

int CImageArchive::GetFrameKind(int i) const {
    std::lock_guard lock(m_lock);
    return m_files.GetFrameKind(i);
}

int CImageArchive::CountFrames(int first, int last) const {
    std::lock_guard lock(m_lock);
    return m_files.CountFrames(first, last);
}

int CImageArchive::FindNthFrameBack(int n, int last) const {
    std::lock_guard lock(m_lock);
    return m_files.FindNthFrameBack(n, last);
}

int CImageArchive::ReadFrameOffset(int i) {
    std::lock_guard lock(m_lock);
    return m_files.ReadFrameOffset(i);
}

// Holding the lock for the whole read keeps AddFrame or SetFrameKind on this archive from running
// in the middle of it.
std::int64_t CImageArchive::ReadFrame(BYTE* buffer, std::int64_t capacity, int i) {
    std::lock_guard lock(m_lock);
    return m_files.ReadFrame(buffer, capacity, i);
}

std::string CImageArchive::GetFrameTime(int i) {
    std::lock_guard lock(m_lock);
    return m_files.GetFrameTime(i);
}

int CImageArchive::FindAtOrBefore(const std::string& time) {
    std::lock_guard lock(m_lock);
    return m_files.FindAtOrBefore(time);
}

int CImageArchive::FindAtOrAfter(const std::string& time) {
    std::lock_guard lock(m_lock);
    return m_files.FindAtOrAfter(time);
}

void CImageArchive::WriteKindRuns(int first, int last, std::string& out) const {
    std::lock_guard lock(m_lock);
    m_files.WriteKindRuns(first, last, out);
}

// Unlike the members above, this one takes no lock.
void CImageArchive::ReportFileError(int cause, const std::string& path) {
    m_files.ReportFileError(cause, path);
}

// Static: it needs no archive and so no lock.
std::string CImageArchive::CauseText(int cause) {
    return CArchiveFiles::CauseText(cause);
}

int CImageArchive::CauseOfErrno(int error) {
    return CArchiveFiles::CauseOfErrno(error);
}

int CImageArchive::KindOfWidth(int width) {
    return CArchiveFiles::KindOfWidth(width);
}

// These are function-local statics, so each archive is built on its first call (thread-safely) and
// lives until the program ends. The three are separate objects with separate locks.
CImageArchive& MotionArchive() {
    static CImageArchive archive;
    return archive;
}

CImageArchive& StillnessArchive() {
    static CImageArchive archive;
    return archive;
}

// Separate from MotionArchive and StillnessArchive: setting its root or folder leaves theirs
// unchanged.
CImageArchive& ArchiveReader() {
    static CImageArchive archive;
    return archive;
}
