/*
 * Builds the About dialog: a label with the running program's version, a label for the head's text
 * that the caller fills, and an OK button that accepts the dialog.
 */
#include "camera/AboutDlg.h"

#include "common/FileVersionInfo.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

// The object names c1115, c1199 and c1 carry the control numbers the header names, so the labels
// and the button can be found by those numbers.
CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("About Lumivue");
    auto* layout = new QVBoxLayout(this);
    m_version = new QLabel(QString::fromStdString(ProgramVersionText()));
    m_version->setObjectName("c1115");
    m_head = new QLabel;
    m_head->setObjectName("c1199");
    layout->addWidget(m_version);
    layout->addWidget(m_head);
    auto* buttons = new QDialogButtonBox;
    buttons->addButton("OK", QDialogButtonBox::AcceptRole)->setObjectName("c1");
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
}

void CAboutDlg::SetHeadText(const std::string& text) {
    m_head->setText(QString::fromStdString(text));
}

std::string CAboutDlg::HeadText() const {
    return m_head->text().toStdString();
}

std::string CAboutDlg::VersionText() const {
    return m_version->text().toStdString();
}

// The record's parts print from index 3 down to 0: parts 3, 2 and 1 give a.b.c and part 0 the
// number in brackets; snprintf cuts the text at 95 characters.
std::string CAboutDlg::ProgramVersionText() {
    CFileVersionInfo info;
    if (!info.Create())
        return "1.0";
    char text[96];
    std::snprintf(text, sizeof text, "Lumivue Version %d.%d.%d (%d)", info.GetFileVersion(3),
                  info.GetFileVersion(2), info.GetFileVersion(1), info.GetFileVersion(0));
    return text;
}
