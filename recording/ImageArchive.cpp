#include "recording/ImageArchive.h"

CImageArchive::~CImageArchive() {
    CloseIndex();
    CloseData();
}

void CImageArchive::SetRoot(const std::string& root) {
    m_root = root;
    if (m_root.empty() || (m_root.back() != '/' && m_root.back() != '\\'))
        m_root += '/';
}

void CImageArchive::CloseIndex() {
    if (m_index)
        std::fclose(m_index);
    m_index = nullptr;
}

void CImageArchive::CloseData() {
    if (m_data)
        std::fclose(m_data);
    m_data = nullptr;
}

CImageArchive& MotionArchive() {
    static CImageArchive archive;
    return archive;
}

CImageArchive& StillnessArchive() {
    static CImageArchive archive;
    return archive;
}

CImageArchive& ArchiveReader() {
    static CImageArchive archive;
    return archive;
}
