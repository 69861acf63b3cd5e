/*
 * Keeps a title, a start folder and flags, and runs Qt's folder dialog, converting between local
 * 8-bit strings and QString.
 */
#include "common/FolderPicker.h"

#include <QDir>
#include <QFileDialog>

#include <cstring>

namespace {
void CopyBounded(char (&to)[CFolderPicker::kPathChars], const char* from) {
    // strncpy leaves no terminator when the source has kPathChars-1 or more characters, so the
    // last byte is zeroed by hand.
    std::strncpy(to, from, CFolderPicker::kPathChars - 1);
    to[CFolderPicker::kPathChars - 1] = '\0';
}
} // namespace

UINT CFolderPicker::SetFlags(UINT set, UINT clear) {
    m_flags = (m_flags & ~clear) | set;
    return m_flags;
}

void CFolderPicker::SetTitle(const char* title) {
    if (title)
        CopyBounded(m_title, title);
}

void CFolderPicker::SetInitialFolder(const char* folder) {
    if (folder)
        CopyBounded(m_initialFolder, folder);
}

int CFolderPicker::Browse(QWidget* owner, char* path) {
    if (!path)
        return 1;
    QString start = m_initialFolder[0] ? QString::fromLocal8Bit(m_initialFolder) : QDir::homePath();
    QString chosen = QFileDialog::getExistingDirectory(owner, QString::fromLocal8Bit(m_title), start,
                                                       QFileDialog::ShowDirsOnly);
    if (chosen.isEmpty())
        return 0;
    QByteArray bytes = QDir::toNativeSeparators(chosen).toLocal8Bit();
    // The path plus its terminator must fit in kPathChars bytes, so a 260-byte path returns 1.
    if (bytes.size() >= kPathChars)
        return 1;
    std::memcpy(path, bytes.constData(), static_cast<std::size_t>(bytes.size()) + 1);
    return 2;
}
