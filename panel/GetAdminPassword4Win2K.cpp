/*
 * A dialog that asks for a user name, filled in as "Administrator", and a password, and keeps both
 * for the caller to read through UserName and Password once it closes with OK. OK runs the accept
 * override below, which refuses an empty name and otherwise copies both fields before closing;
 * Cancel closes without copying anything.
 */
#include "panel/GetAdminPassword4Win2K.h"

#include "platform/MessageBox.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CGetAdminPassword4Win2K::CGetAdminPassword4Win2K(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Administrator account of your local machine");
    auto* layout = new QVBoxLayout(this);
    auto* text =
        new QLabel("For security reasons, only System Administrators may run Gridvue. You can either "
                   "enter the Administrator password to gain access, or log off and log on as "
                   "Administrator to run Gridvue");
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* form = new QFormLayout;
    m_userEdit = new QLineEdit("Administrator");
    m_userEdit->setObjectName("1023");
    m_passwordEdit = new QLineEdit;
    m_passwordEdit->setObjectName("1024");
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    form->addRow("User Name", m_userEdit);
    form->addRow("Password", m_passwordEdit);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // OK goes through the override rather than straight to QDialog::accept, so the name check and
    // the copy run; Cancel goes straight to reject, leaving m_user and m_password as they were.
    connect(buttons, &QDialogButtonBox::accepted, this, &CGetAdminPassword4Win2K::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void CGetAdminPassword4Win2K::accept() {
    // Only a name of no characters is refused: a name of spaces passes. On refusal the dialog
    // stays open and nothing is copied.
    if (m_userEdit->text().isEmpty()) {
        platform::MessageBox(0, "Name cannot be empty", "warning", MB_OK | MB_ICONWARNING);
        return;
    }
    m_user = m_userEdit->text();
    m_password = m_passwordEdit->text();
    // The field is emptied once copied, so a dialog shown again opens with no password in it; from
    // here the password is held only in m_password.
    m_passwordEdit->clear();
    QDialog::accept();
}
