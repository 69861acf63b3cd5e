/*
 * A non-empty CORVANTA_MESSAGEBOX_LOG makes the constructor start a recorder, whose default answer
 * is each box's first button. The destructor body appends the records while that member still
 * lives.
 */
#include "platform/MessageBoxLog.h"

#include <cstdlib>
#include <fstream>

namespace platform {

CMessageBoxLog::CMessageBoxLog() {
    if (const char* path = std::getenv("CORVANTA_MESSAGEBOX_LOG"); path && *path) {
        m_path = path;
        m_recorder = std::make_unique<CMessageBoxRecorder>();
    }
}

CMessageBoxLog::~CMessageBoxLog() {
    if (!m_recorder)
        return;
    std::ofstream out(m_path, std::ios::app);
    for (const auto& box : m_recorder->Records())
        out << box.caption << '\t' << box.text << '\t' << box.type << '\n';
}

} // namespace platform
