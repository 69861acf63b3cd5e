#include "remote/RemoteRequestDlg.h"

#include "platform/Messages.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

namespace {

QRect Units(int x, int y, int width, int height) {
    return QRect(x * 3 / 2, y * 13 / 8, width * 3 / 2, height * 13 / 8);
}

QLineEdit* ReadOnlyLine(QWidget* parent, const char* name, const std::string& text, QRect where) {
    auto* edit = new QLineEdit(QString::fromStdString(text), parent);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    edit->setGeometry(where);
    return edit;
}

} // namespace

CRemoteRequestDlg::CRemoteRequestDlg(const std::string& message, const std::string& user,
                                     const std::string& email, const std::string& address, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Lumivue: Remote Request (Talking)"));
    setFixedSize(Units(0, 0, 186, 103).size());
    auto* text = new QPlainTextEdit(QString::fromStdString(message), this);
    text->setObjectName("message");
    text->setReadOnly(true);
    text->setGeometry(Units(7, 7, 172, 30));
    (new QLabel(tr("User ID:"), this))->setGeometry(Units(7, 42, 30, 8));
    ReadOnlyLine(this, "user", user, Units(40, 40, 139, 12));
    (new QLabel(tr("Email:"), this))->setGeometry(Units(7, 56, 30, 8));
    ReadOnlyLine(this, "email", email, Units(40, 54, 139, 12));
    (new QLabel(tr("IP:"), this))->setGeometry(Units(7, 70, 30, 8));
    ReadOnlyLine(this, "address", address, Units(40, 68, 139, 12));
    (new QLabel(tr("Reject after"), this))->setGeometry(Units(7, 87, 40, 8));
    m_countdown = new QLabel(QString::number(kSeconds), this);
    m_countdown->setObjectName("countdown");
    m_countdown->setGeometry(Units(48, 87, 12, 8));
    (new QLabel(tr("seconds"), this))->setGeometry(Units(62, 87, 30, 8));
    auto* accept = new QPushButton(tr("&Accept"), this);
    accept->setObjectName("accept");
    accept->setDefault(true);
    accept->setGeometry(Units(94, 84, 40, 14));
    auto* reject = new QPushButton(tr("&Reject"), this);
    reject->setObjectName("reject");
    reject->setGeometry(Units(139, 84, 40, 14));
    connect(accept, &QPushButton::clicked, this, &QDialog::accept);
    connect(reject, &QPushButton::clicked, this, &QDialog::reject);
    m_timer = new QTimer(this);
    m_timer->setInterval(kTickMs);
    connect(m_timer, &QTimer::timeout, this, [this] { OnTimer(m_timerId); });
}

CRemoteRequestDlg::~CRemoteRequestDlg() {
    m_timer->stop();
}

void CRemoteRequestDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_timerId == 0) {
        m_timerId = platform::RegisterWindowMessage("TIMELEFT_TIMER");
        m_timer->start();
    }
}

void CRemoteRequestDlg::OnTimer(UINT_PTR id) {
    if (id == 0 || id != m_timerId || m_secondsLeft <= 0)
        return;
    --m_secondsLeft;
    char text[16];
    std::snprintf(text, sizeof text, "%2d", m_secondsLeft);
    m_countdown->setText(QString::fromLatin1(text));
    if (m_secondsLeft == 0) {
        m_timer->stop();
        reject();
    }
}
