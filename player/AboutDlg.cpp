/*
 * A dialog that shows the program's version, read through CFileVersionInfo, under the window icon,
 * with an OK button that accepts it. The text is built once in the constructor and kept for
 * VersionText.
 */
#include "player/AboutDlg.h"

#include "common/FileVersionInfo.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <cstdio>

namespace player {

QString CAboutDlg::ProgramVersionText() {
    CFileVersionInfo info;
    if (!info.Create())
        return {};
    char text[64];
    // The parts print from index 3 down to index 0, with the last in parentheses: parts 2, 1, 0
    // and 57 at indices 3 to 0 give "Replayo 2.1.0 (57)".
    std::snprintf(text, sizeof text, "Replayo %d.%d.%d (%d)", info.GetFileVersion(3), info.GetFileVersion(2),
                  info.GetFileVersion(1), info.GetFileVersion(0));
    return text;
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("About Replayo");
    m_version = ProgramVersionText();
    auto* layout = new QVBoxLayout(this);
    auto* icon = new QLabel(this);
    icon->setPixmap(windowIcon().pixmap(32, 32));
    auto* text = new QLabel(m_version, this);
    // The object name lets other code find the version label with findChild.
    text->setObjectName("version");
    auto* ok = new QPushButton("OK", this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(icon);
    layout->addWidget(text);
    layout->addWidget(ok);
}

} // namespace player
