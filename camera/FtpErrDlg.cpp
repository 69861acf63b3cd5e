/*
 * Builds the FTP error dialog: a wrapped message above a check box and an OK button. On OK it
 * posts the box state to the owner window and then closes.
 */
#include "camera/FtpErrDlg.h"

#include "camera/OcelApp.h"
#include "platform/MessageBox.h"
#include "platform/Messages.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

CFtpErrDlg::CFtpErrDlg(const std::string& text, UINT message, HWND owner, QWidget* parent)
    : QDialog(parent), m_message(message), m_owner(owner) {
    auto* layout = new QGridLayout(this);
    auto* label = new QLabel(QString::fromStdString(text), this);
    label->setWordWrap(true);
    layout->addWidget(label, 0, 0, 1, 2);
    m_check = new QCheckBox("Show error next time", this);
    // Checked at the start, so an OK with no change keeps further reports on.
    m_check->setChecked(true);
    layout->addWidget(m_check, 1, 0);
    auto* ok = new QPushButton("OK", this);
    ok->setDefault(true);
    layout->addWidget(ok, 1, 1);
    connect(ok, &QPushButton::clicked, this, &CFtpErrDlg::OnOK);
    setWindowTitle(QString::fromStdString("Lumivue: " + CurrentInstanceName() + " - FTP Error"));
}

BOOL CFtpErrDlg::ShowNextTime() const {
    return m_check->isChecked() ? TRUE : FALSE;
}

void CFtpErrDlg::OnOK() {
    // wParam 1024 tells the owner this is the report's answer; lParam is TRUE or FALSE from the
    // check box.
    platform::PostMessage(m_owner, m_message, 1024, ShowNextTime());
    done(IDOK);
}
