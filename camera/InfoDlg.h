#pragma once
// CInfoDlg: a three-line notice with two buttons and a 20-second countdown that answers by itself
// (mode 0 Continue, 1 Exit, 2 the code 8). A click on the dialog stops the countdown for good.

#include <QDialog>
#include <QTimer>

#include <string>

class QLabel;
class QPushButton;

class CInfoDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kCountdownEnded = 8;

    explicit CInfoDlg(QWidget* parent = nullptr);

    // Empty captions keep "Continue" and "Exit".
    void SetInfo(const std::string& okCaption, const std::string& cancelCaption, int mode);
    // IDOK, IDCANCEL or 8.
    int DoModal();

    // The three lines, filled before DoModal.
    std::string m_text1, m_text2, m_text3;

    // The countdown's step; one second unless a test shortens it.
    static void SetTickInterval(int ms);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void OnTick();

    QLabel* m_before = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_after = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    int m_countdown = 20;
    QTimer m_timer;
    int m_mode = 0;
    std::string m_okCaption, m_cancelCaption;
};
