#pragma once
// "Add a New Camrea  or  a Group of Cameras": a local camera by its name, or a remote one by name,
// address, port, user id and password; with an address of the remote access service followed by
// "/" and an account name, "Add All" adds every camera of that account (the port is then unused).
// Bad input shows a balloon at the control and keeps the dialog open.

#include <QDialog>
#include <QString>

#include <string>

class CLayout;
class QCheckBox;
class QLineEdit;
class QRadioButton;

class CAddCameraDlg : public QDialog {
public:
    CAddCameraDlg(QWidget* parent, const CLayout* layout);

    // Preset before exec (then Load), read after OK.
    QString m_name;
    QString m_address;
    QString m_port = "80";
    QString m_userId;
    QString m_password;
    int m_type = 0; // 0 local, 1 remote
    bool m_addAll = false;
    std::string m_account;

    // Moves the presets into the controls and applies the type.
    void Load();
    void OnLocal();
    void OnRemote();
    void OnAddressChanged();
    void OnAddAll();
    // "&Add": closes with OK or shows a balloon.
    void OnOK();

    QLineEdit* NameEdit() const { return m_nameEdit; }
    QLineEdit* AddressEdit() const { return m_addressEdit; }
    QLineEdit* PortEdit() const { return m_portEdit; }
    QLineEdit* UserEdit() const { return m_userEdit; }
    QLineEdit* PasswordEdit() const { return m_passwordEdit; }
    QRadioButton* LocalButton() const { return m_local; }
    QRadioButton* RemoteButton() const { return m_remote; }
    QCheckBox* AddAllBox() const { return m_addAllBox; }
    const QString& LastHelpTip() const { return m_lastTip; }

private:
    void ReadControls();
    void ShowHelpTip(QWidget* at, const QString& html);

    const CLayout* m_layout;
    QLineEdit* m_nameEdit = nullptr;
    QLineEdit* m_addressEdit = nullptr;
    QLineEdit* m_portEdit = nullptr;
    QLineEdit* m_userEdit = nullptr;
    QLineEdit* m_passwordEdit = nullptr;
    QRadioButton* m_local = nullptr;
    QRadioButton* m_remote = nullptr;
    QCheckBox* m_addAllBox = nullptr;
    QString m_lastTip;
};

// The account name in an address of the remote access service ("service/account"), "" when the
// address holds none.
std::string AccountInAddress(const std::string& address);
