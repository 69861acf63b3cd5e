#pragma once
// CRemoteRequestDlg: asks the operator to accept a remote user's request to talk on the message
// board. It shows the request's message, user ID, e-mail and address and rejects itself 20 seconds
// after it is shown ("Reject after 20 seconds", counting down). Each request has its own dialog,
// opened window-modal (no nested event loop), so several requests count down side by side and each
// is answered as its own dialog ends. UI thread only; outside text is shown as plain text.

#include "platform/WinTypes.h"

#include <QDialog>

#include <string>

class QLabel;
class QTimer;

class CRemoteRequestDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kSeconds = 20;
    static constexpr int kTickMs = 1000;

    CRemoteRequestDlg(const std::string& message, const std::string& user, const std::string& email,
                      const std::string& address, QWidget* parent = nullptr);
    ~CRemoteRequestDlg() override;

    // The countdown tick ("TIMELEFT_TIMER"): one second less; at 0 the dialog ends rejected. Other
    // ids are not the countdown's.
    void OnTimer(UINT_PTR id);
    int SecondsLeft() const { return m_secondsLeft; }
    UINT_PTR TimerId() const { return m_timerId; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* m_countdown = nullptr;
    QTimer* m_timer = nullptr;
    int m_secondsLeft = kSeconds;
    UINT_PTR m_timerId = 0; // 0 until the countdown runs
};
