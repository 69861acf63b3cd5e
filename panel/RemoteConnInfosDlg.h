#pragma once
// Edits a remote camera cell's connection: address, port, user id and password. "&Connect" checks
// the address and the port and reports bad input in a balloon.

#include <QDialog>
#include <QString>

class QLineEdit;

class CRemoteConnInfosDlg : public QDialog {
public:
    explicit CRemoteConnInfosDlg(QWidget* parent = nullptr);

    // Loaded into the fields at the start; after "&Connect" the accepted values.
    QString m_address;
    QString m_port = "80";
    QString m_userId;
    QString m_password; // only held for the cell; never shown in clear

    void Load();
    // "&Connect": accepts, or shows a balloon and stays open.
    void OnConnect();
    const QString& LastHelpTip() const { return m_lastTip; }
    QLineEdit* AddressEdit() const { return m_addressEdit; }
    QLineEdit* PortEdit() const { return m_portEdit; }
    QLineEdit* UserEdit() const { return m_userEdit; }
    QLineEdit* PasswordEdit() const { return m_passwordEdit; }

private:
    void ShowHelpTip(const QPoint& screen, const QString& html);

    QLineEdit* m_addressEdit = nullptr;
    QLineEdit* m_portEdit = nullptr;
    QLineEdit* m_userEdit = nullptr;
    QLineEdit* m_passwordEdit = nullptr;
    QString m_lastTip;
};
