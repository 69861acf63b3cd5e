#pragma once
// The dialogs of the panel's own account and of the rights gate:
//   CSettingLogin       "Login to change settings": user ID, password, "Don't ask for password" and
//                       the forgotten-password link (which ends the dialog with kForgotPassword);
//   CCreateUserAccount  "Set / Change Password": the panel account's password, typed twice, and its
//                       security question and answer;
//   CForgotPassword     "Answer the question": the question and the answer typed to it.
// Their checks show message boxes (platform/MessageBox.h) owned by the window given, and keep the
// dialog open. Passwords are never shown in clear nor kept beyond the caller's copy.

#include "platform/WinTypes.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;

class CSettingLogin : public QDialog {
public:
    static constexpr int kForgotPassword = 1002;

    // presetUser fills the user ID when not empty; fixedUser locks it and enables the link.
    CSettingLogin(QWidget* parent, const QString& presetUser, bool fixedUser);

    QString UserId() const;
    QString Password() const;
    bool DontAsk() const;

    QLineEdit* UserEdit() const { return m_user; }
    QLineEdit* PasswordEdit() const { return m_password; }
    QCheckBox* DontAskBox() const { return m_dontAsk; }
    QLabel* ForgotLink() const { return m_forgot; }
    // The link's click.
    void OnForgotPassword() { done(kForgotPassword); }

private:
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QCheckBox* m_dontAsk = nullptr;
    QLabel* m_forgot = nullptr;
};

class CCreateUserAccount : public QDialog {
public:
    // boxOwner: the window that owns the dialog's message boxes (0: none).
    explicit CCreateUserAccount(QWidget* parent, HWND boxOwner = 0);

    // Set before exec; read after OK.
    QString m_userId = "gridvue";
    QString m_password;
    QString m_question;
    QString m_answer;

    int exec() override;
    void accept() override;

    QLineEdit* UserEdit() const { return m_userEdit; }
    QLineEdit* PasswordEdit() const { return m_passwordEdit; }
    QLineEdit* RetypeEdit() const { return m_retypeEdit; }
    QLineEdit* QuestionEdit() const { return m_questionEdit; }
    QLineEdit* AnswerEdit() const { return m_answerEdit; }

private:
    HWND m_boxOwner;
    QLineEdit* m_userEdit = nullptr;
    QLineEdit* m_passwordEdit = nullptr;
    QLineEdit* m_retypeEdit = nullptr;
    QLineEdit* m_questionEdit = nullptr;
    QLineEdit* m_answerEdit = nullptr;
};

class CForgotPassword : public QDialog {
public:
    explicit CForgotPassword(QWidget* parent, HWND boxOwner = 0);

    // Set before exec.
    QString m_question;
    QString m_expectedAnswer;

    int exec() override;
    // "Set New Password": closes only on the right answer (letter case aside).
    void accept() override;

    QLineEdit* AnswerEdit() const { return m_answerEdit; }
    QLineEdit* QuestionEdit() const { return m_questionEdit; }

private:
    HWND m_boxOwner;
    QLineEdit* m_questionEdit = nullptr;
    QLineEdit* m_answerEdit = nullptr;
};
