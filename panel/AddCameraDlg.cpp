/*
 * Builds the add-camera form and keeps its public fields and its controls in step: Load pushes the
 * fields into the controls, ReadControls pulls them back, and OnOK trims and validates them before
 * accepting. The Local and Remote radio buttons are paired by hand and switch the remote-only
 * controls on or off. Every address edit re-derives the account, so Add All is offered only for an
 * address of the remote access service. A failed check shows a tooltip at the control, keeps its
 * text in m_lastTip and leaves the dialog open.
 */
#include "panel/AddCameraDlg.h"

#include "panel/CameraRecords.h"
#include "panel/Layout.h"
#include "panel/Talk2Vrel.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QToolTip>
#include <QVBoxLayout>

#include <boost/regex.hpp>

// Finds the remote access host followed by "/" in a copy lowered for ASCII A-Z only, then returns
// the rest of the original address with spaces and tabs trimmed from both ends. For example, host
// "svc" and address "SVC/ bob " give "bob".
std::string AccountInAddress(const std::string& address) {
    const std::string host = RemoteAccessEndpoint().host;
    // With no host there is nothing to match, so no address holds an account.
    if (host.empty())
        return {};
    std::string lower = address;
    for (char& c : lower)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    // Lowering changes no lengths, so offsets in the copy equal offsets in the original; the
    // account is cut from the original and keeps its letter case.
    const auto at = lower.find(host + "/");
    if (at == std::string::npos)
        return {};
    std::string rest = address.substr(at + host.size() + 1);
    const auto first = rest.find_first_not_of(" \t");
    // A host and "/" followed only by blanks holds no account.
    if (first == std::string::npos)
        return {};
    rest = rest.substr(first);
    rest.erase(rest.find_last_not_of(" \t") + 1);
    return rest;
}

CAddCameraDlg::CAddCameraDlg(QWidget* parent, const CLayout* layout) : QDialog(parent), m_layout(layout) {
    setWindowTitle("Add a New Camrea  or  a Group of Cameras");
    auto* form = new QFormLayout;
    m_nameEdit = new QLineEdit(this);
    m_addressEdit = new QLineEdit(this);
    m_portEdit = new QLineEdit(this);
    // Only digits, or nothing, can be typed, so an empty port still reaches OnOK's check.
    m_portEdit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), m_portEdit));
    m_userEdit = new QLineEdit(this);
    m_passwordEdit = new QLineEdit(this);
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_local = new QRadioButton("Local", this);
    m_remote = new QRadioButton("Remote", this);
    // With auto-exclusivity off, OnLocal and OnRemote keep the two buttons apart themselves.
    m_local->setAutoExclusive(false);
    m_remote->setAutoExclusive(false);
    m_addAllBox = new QCheckBox("Add All", this);
    auto* types = new QHBoxLayout;
    types->addWidget(m_local);
    types->addWidget(m_remote);
    form->addRow("Camera Name", m_nameEdit);
    form->addRow("Type", types);
    form->addRow("IP Address", m_addressEdit);
    form->addRow("Port", m_portEdit);
    form->addRow("", m_addAllBox);
    form->addRow("User ID", m_userEdit);
    form->addRow("Password", m_passwordEdit);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* add = buttons->addButton("&Add", QDialogButtonBox::AcceptRole);
    buttons->addButton("&Cancel", QDialogButtonBox::RejectRole);
    add->setDefault(true);
    connect(add, &QPushButton::clicked, this, &CAddCameraDlg::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_local, &QRadioButton::clicked, this, &CAddCameraDlg::OnLocal);
    connect(m_remote, &QRadioButton::clicked, this, &CAddCameraDlg::OnRemote);
    connect(m_addressEdit, &QLineEdit::textChanged, this, &CAddCameraDlg::OnAddressChanged);
    connect(m_addAllBox, &QCheckBox::clicked, this, &CAddCameraDlg::OnAddAll);
    auto* layoutBox = new QVBoxLayout(this);
    layoutBox->addLayout(form);
    layoutBox->addWidget(buttons);
    Load();
}

void CAddCameraDlg::Load() {
    m_nameEdit->setText(m_name);
    m_addressEdit->setText(m_address);
    m_portEdit->setText(m_port);
    m_userEdit->setText(m_userId);
    m_passwordEdit->setText(m_password);
    if (m_type == 1) {
        m_remote->setChecked(true);
        OnRemote();
    } else {
        m_local->setChecked(true);
        OnLocal();
    }
}

void CAddCameraDlg::OnLocal() {
    // Clicking an already checked Local unchecks it; this checks Remote instead so one button
    // stays checked, and returns without changing which controls are enabled.
    if (!m_local->isChecked()) {
        m_remote->setChecked(true);
        return;
    }
    m_remote->setChecked(false);
    // A local camera needs only its name, so every remote field and Add All are disabled.
    for (QWidget* control :
         std::initializer_list<QWidget*>{m_addressEdit, m_portEdit, m_addAllBox, m_userEdit, m_passwordEdit})
        control->setEnabled(false);
}

void CAddCameraDlg::OnRemote() {
    if (!m_remote->isChecked()) {
        m_local->setChecked(true);
        return;
    }
    m_local->setChecked(false);
    // Add All is left out here; OnAddressChanged below decides it from the address.
    for (QWidget* control :
         std::initializer_list<QWidget*>{m_addressEdit, m_portEdit, m_userEdit, m_passwordEdit})
        control->setEnabled(true);
    OnAddressChanged();
}

// Add All is enabled only when the address holds an account and Remote is checked. Without an
// account it is also unticked, so an old tick cannot outlive an address change. OnAddAll then
// refreshes the fields and the port.
void CAddCameraDlg::OnAddressChanged() {
    m_account = AccountInAddress(m_addressEdit->text().toStdString());
    if (!m_account.empty()) {
        m_addAllBox->setEnabled(m_remote->isChecked());
    } else {
        m_addAllBox->setChecked(false);
        m_addAllBox->setEnabled(false);
    }
    OnAddAll();
}

void CAddCameraDlg::ReadControls() {
    m_name = m_nameEdit->text();
    m_address = m_addressEdit->text();
    m_port = m_portEdit->text();
    m_userId = m_userEdit->text();
    m_password = m_passwordEdit->text();
    m_type = m_remote->isChecked() ? 1 : 0;
    m_addAll = m_addAllBox->isChecked();
}

void CAddCameraDlg::OnAddAll() {
    // Reads every control, not just the box, so the fields mirror the form after any of these
    // handlers.
    ReadControls();
    // With Remote, a ticked Add All disables the port, which adding all of an account's cameras
    // leaves unused.
    if (m_remote->isChecked())
        m_portEdit->setEnabled(!m_addAll);
}

void CAddCameraDlg::ShowHelpTip(QWidget* at, const QString& html) {
    m_lastTip = html;
    // The tip appears at the centre of the control, mapped to global screen coordinates.
    QToolTip::showText(at->mapToGlobal(at->rect().center()), html, this);
}

void CAddCameraDlg::OnOK() {
    ReadControls();
    // Trimmed values stay in the fields, so a caller reading them after OK gets "Cam 1" for "  Cam
    // 1 ".
    m_name = m_name.trimmed();
    m_address = m_address.trimmed();
    m_password = m_password.trimmed();
    m_port = m_port.trimmed();
    m_userId = m_userId.trimmed();
    const QString prefix = kInvalidInputPrefix;
    if (m_name.isEmpty()) {
        ShowHelpTip(m_nameEdit, prefix + "Camera name should not be left blank.");
        return;
    }
    if (!IsUsableCameraName(m_name.toStdString())) {
        ShowHelpTip(m_nameEdit, prefix + kCameraNameRule);
        return;
    }
    // The duplicate check runs only with a layout; a null layout lets any usable name through.
    if (m_layout && m_layout->FindCellByName(m_name)) {
        ShowHelpTip(m_nameEdit,
                    prefix + "Camera name already exists in the list.<BR>Please choose another name");
        return;
    }
    // Address and port are checked only for a remote camera, even when Add All is ticked; a local
    // one needs only a valid, unused name.
    if (m_type == 1) {
        if (m_address.isEmpty()) {
            ShowHelpTip(m_addressEdit, prefix + "IP Address should not be left blank");
            return;
        }
        // regex_match must cover the whole string, so "8080" passes while "" and "80a" fail. The
        // pattern is built once and reused on every call.
        static const boost::regex digits("\\b[0-9]+\\b");
        if (!boost::regex_match(m_port.toStdString(), digits)) {
            ShowHelpTip(m_portEdit, prefix + "This is not a valid port number.");
            return;
        }
    }
    accept();
}
