/*
 * Builds the three account dialogs from Qt widgets and checks their input before they close.
 * CCreateUserAccount and CForgotPassword copy their public preset fields into the controls in
 * exec, and only an accepted CCreateUserAccount writes edited values back into those fields. A
 * failed check shows a warning box owned by the handle given at construction and returns without
 * closing. CSettingLogin keeps its state only in its controls, which callers read through its
 * getters after exec.
 */
#include "panel/AccountDialogs.h"

#include "platform/MessageBox.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Password echo mode shows bullets instead of the typed text; every password field in this file is
// made here.
QLineEdit* MaskedEdit(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

// Ok and Cancel are wired to accept and reject; a non-empty okText relabels Ok, as CForgotPassword
// does with "Set New Password". Because accept is virtual, a subclass override runs its checks
// before the dialog closes.
QDialogButtonBox* OkCancel(QDialog* dialog, const QString& okText = {}) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    if (!okText.isEmpty())
        buttons->button(QDialogButtonBox::Ok)->setText(okText);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

} // namespace

CSettingLogin::CSettingLogin(QWidget* parent, const QString& presetUser, bool fixedUser) : QDialog(parent) {
    setWindowTitle("Login to change settings");
    setModal(true);
    auto* form = new QFormLayout;
    m_user = new QLineEdit(this);
    m_user->setObjectName("1023");
    if (!presetUser.isEmpty())
        m_user->setText(presetUser);
    // With fixedUser the user ID cannot be edited, so the focus step at the end puts the cursor in
    // the password field instead.
    m_user->setEnabled(!fixedUser);
    m_password = MaskedEdit(this);
    m_password->setObjectName("1024");
    form->addRow("User ID", m_user);
    form->addRow("Password", m_password);
    m_dontAsk = new QCheckBox("Don't ask for password", this);
    m_forgot = new QLabel(this);
    m_forgot->setTextFormat(Qt::RichText);
    // Only with a fixed user is the text a link and the label enabled; clicking it ends the dialog
    // with kForgotPassword rather than through accept or reject.
    m_forgot->setText(fixedUser ? "<a href=\"forgot\"><u>Forgot your password? </u></a>"
                                : "Forgot your password? ");
    m_forgot->setEnabled(fixedUser);
    connect(m_forgot, &QLabel::linkActivated, this, [this] { OnForgotPassword(); });
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_dontAsk);
    layout->addWidget(m_forgot);
    layout->addWidget(OkCancel(this));
    if (m_user->isEnabled())
        m_user->setFocus();
    else
        m_password->setFocus();
}

QString CSettingLogin::UserId() const {
    return m_user->text();
}

QString CSettingLogin::Password() const {
    return m_password->text();
}

bool CSettingLogin::DontAsk() const {
    return m_dontAsk->isChecked();
}

CCreateUserAccount::CCreateUserAccount(QWidget* parent, HWND boxOwner)
    : QDialog(parent), m_boxOwner(boxOwner) {
    setWindowTitle("Set / Change Password");
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Choose a password for yourself and enter it twice below.", this));
    auto* form = new QFormLayout;
    // Read-only, so the user ID always comes from m_userId as preset by the caller.
    m_userEdit = new QLineEdit(this);
    m_userEdit->setReadOnly(true);
    m_passwordEdit = MaskedEdit(this);
    m_retypeEdit = MaskedEdit(this);
    m_questionEdit = new QLineEdit(this);
    m_answerEdit = new QLineEdit(this);
    form->addRow("User ID", m_userEdit);
    form->addRow("Password", m_passwordEdit);
    form->addRow("Re-type", m_retypeEdit);
    layout->addLayout(form);
    auto* help =
        new QLabel("If you forget your password or need help with your account, you'll need to confirm "
                   "the following information:",
                   this);
    help->setWordWrap(true);
    layout->addWidget(help);
    auto* questions = new QFormLayout;
    questions->addRow("Security Question", m_questionEdit);
    questions->addRow("Your Answer", m_answerEdit);
    layout->addLayout(questions);
    layout->addWidget(OkCancel(this));
}

// Reloads the controls from the public fields on every run, so callers set them before exec; the
// password fills both fields, so an unchanged preset passes the match check in accept.
int CCreateUserAccount::exec() {
    m_userEdit->setText(m_userId);
    m_passwordEdit->setText(m_password);
    m_retypeEdit->setText(m_password);
    m_questionEdit->setText(m_question);
    m_answerEdit->setText(m_answer);
    m_passwordEdit->setFocus();
    return QDialog::exec();
}

void CCreateUserAccount::accept() {
    const QString password = m_passwordEdit->text();
    const QString retype = m_retypeEdit->text();
    // Rejects only when both fields are empty; one empty and one filled falls through to the
    // mismatch check below.
    if (password.isEmpty() && retype.isEmpty()) {
        platform::MessageBox(m_boxOwner, "Password can not be empty!", "password", MB_OK | MB_ICONWARNING);
        return;
    }
    if (password != retype) {
        platform::MessageBox(m_boxOwner, "Passwords are not identical!", "password", MB_OK | MB_ICONWARNING);
        return;
    }
    if (m_questionEdit->text().isEmpty() || m_answerEdit->text().isEmpty()) {
        platform::MessageBox(m_boxOwner, "Question / Answer can not be empty!", "warning",
                             MB_OK | MB_ICONWARNING);
        return;
    }
    // The fields are written only after all three checks pass, so Cancel or a failed check leaves
    // the caller's presets untouched.
    m_userId = m_userEdit->text();
    m_password = password;
    m_question = m_questionEdit->text();
    m_answer = m_answerEdit->text();
    QDialog::accept();
}

CForgotPassword::CForgotPassword(QWidget* parent, HWND boxOwner) : QDialog(parent), m_boxOwner(boxOwner) {
    setWindowTitle("Answer the question");
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Please answer the following question:", this));
    m_questionEdit = new QLineEdit(this);
    m_questionEdit->setReadOnly(true);
    m_answerEdit = new QLineEdit(this);
    layout->addWidget(m_questionEdit);
    auto* form = new QFormLayout;
    form->addRow("Your Answer", m_answerEdit);
    layout->addLayout(form);
    layout->addWidget(OkCancel(this, "Set New Password"));
}

int CForgotPassword::exec() {
    // Only the question is shown; the expected answer stays in m_expectedAnswer and is never put
    // into a control.
    m_questionEdit->setText(m_question);
    m_answerEdit->setFocus();
    return QDialog::exec();
}

void CForgotPassword::accept() {
    // The comparison ignores letter case: with expected answer "Blue", typing "blue" closes the
    // dialog, while a wrong answer shows the box and keeps it open.
    if (m_answerEdit->text().compare(m_expectedAnswer, Qt::CaseInsensitive) != 0) {
        platform::MessageBox(m_boxOwner, "Your answer is not correct!", "warning", MB_OK | MB_ICONWARNING);
        return;
    }
    QDialog::accept();
}
