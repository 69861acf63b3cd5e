/*
 * Builds a modal dialog that asks for a remote camera's address, port, user ID and password. The
 * caller sets the member strings, calls Load to copy them into the edits, and runs the dialog.
 * After an accepted Connect, the caller reads the members back. OnConnect checks the address and
 * port first and copies the edits back only when both pass.
 */
#include "panel/RemoteConnInfosDlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <boost/regex.hpp>

CRemoteConnInfosDlg::CRemoteConnInfosDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Remote Camera");
    auto* group = new QGroupBox("Connection Information", this);
    auto* form = new QFormLayout(group);
    m_addressEdit = new QLineEdit(group);
    m_portEdit = new QLineEdit(group);
    m_userEdit = new QLineEdit(group);
    m_passwordEdit = new QLineEdit(group);
    // The password is masked, but it is still read back in full by OnConnect.
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    form->addRow("IP Address", m_addressEdit);
    form->addRow("Port", m_portEdit);
    form->addRow("User Id", m_userEdit);
    form->addRow("Password", m_passwordEdit);
    auto* note =
        new QLabel("Users of the Navilo address service may type the service's address followed by \"/\" "
                   "and their user name as the IP address.",
                   group);
    note->setWordWrap(true);
    form->addRow(note);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* connectButton = buttons->addButton("&Connect", QDialogButtonBox::AcceptRole);
    buttons->addButton("&Cancel", QDialogButtonBox::RejectRole);
    connectButton->setDefault(true);
    // Connect runs the checks in OnConnect instead of accepting directly, so invalid input leaves
    // the dialog open.
    connect(connectButton, &QPushButton::clicked, this, &CRemoteConnInfosDlg::OnConnect);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttons);
}

// Must run after the members are set and before the dialog is shown. Otherwise the edits show
// empty text.
void CRemoteConnInfosDlg::Load() {
    m_addressEdit->setText(m_address);
    m_portEdit->setText(m_port);
    m_userEdit->setText(m_userId);
    m_passwordEdit->setText(m_password);
}

void CRemoteConnInfosDlg::ShowHelpTip(const QPoint& screen, const QString& html) {
    // Keeps the text of the last tip shown, in m_lastTip.
    m_lastTip = html;
    QToolTip::showText(screen, html, this);
}

void CRemoteConnInfosDlg::OnConnect() {
    const QString address = m_addressEdit->text().trimmed();
    const QString port = m_portEdit->text().trimmed();
    if (address.isEmpty()) {
        // A blank address shows its balloon at the dialog's centre, while a bad port shows its
        // balloon at the port edit.
        ShowHelpTip(mapToGlobal(rect().center()),
                    "<font color=red>INVALID INPUT</font><br><hr><br>IP Address should not be left blank");
        return;
    }
    // Used with regex_match, so the whole trimmed port text must be digits. For example, "554"
    // passes but "55a" fails.
    static const boost::regex digits("\\b[0-9]+\\b");
    if (!boost::regex_match(port.toStdString(), digits)) {
        ShowHelpTip(m_portEdit->mapToGlobal(m_portEdit->rect().center()),
                    "<font color=red>INVALID INPUT</font><br><hr><br>This is not a valid port number.");
        return;
    }
    // The address and port are stored trimmed, while the user ID and password are stored exactly
    // as typed.
    m_address = address;
    m_port = port;
    m_userId = m_userEdit->text();
    m_password = m_passwordEdit->text();
    accept();
}
