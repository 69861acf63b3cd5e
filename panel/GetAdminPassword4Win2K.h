#pragma once
// Asks a user who may not run the panel to restart it with the rights it needs. The user name and
// password fields are kept for the dialog's form; the system asks for the password itself.

#include <QDialog>
#include <QString>

class QLineEdit;

class CGetAdminPassword4Win2K : public QDialog {
    Q_OBJECT
public:
    explicit CGetAdminPassword4Win2K(QWidget* parent = nullptr);

    QString UserName() const { return m_user; }
    QString Password() const { return m_password; }
    void accept() override;

private:
    QLineEdit* m_userEdit = nullptr;
    QLineEdit* m_passwordEdit = nullptr;
    QString m_user;
    QString m_password;
};
