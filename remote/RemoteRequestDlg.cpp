/*
 * Builds the request dialog and runs its countdown. The constructor lays out the read-only
 * message, user, e-mail and address, then the Accept and Reject buttons and a one-second QTimer.
 * showEvent starts that timer on the first show and stores the registered tick id. Each tick calls
 * OnTimer with that id, which lowers the count, repaints the label and rejects the dialog at zero.
 * The buttons end the dialog through QDialog's accept and reject.
 */
#include "remote/RemoteRequestDlg.h"

#include "platform/Messages.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// The template's sizes in dialog units (3/2 of a pixel wide, 13/8 high): the dialog's 186 by 103,
// its least size, and the message's 30 high.
constexpr QSize kLeastSize(186 * 3 / 2, 103 * 13 / 8);
// With integer division the least size comes to 279 by 167 pixels and this height to 48.
constexpr int kMessageHeight = 30 * 13 / 8;

// Makes a read-only line edit owned by the dialog; the object name lets each field be found by
// name.
QLineEdit* ReadOnlyLine(QWidget* parent, const char* name, const std::string& text) {
    auto* edit = new QLineEdit(QString::fromStdString(text), parent);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    return edit;
}

} // namespace

CRemoteRequestDlg::CRemoteRequestDlg(const std::string& message, const std::string& user,
                                     const std::string& email, const std::string& address, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Lumivue: Remote Request (Talking)"));
    // Laid out by the texts' own sizes, so that none is cut in any font.
    auto* layout = new QVBoxLayout(this);
    auto* text = new QPlainTextEdit(QString::fromStdString(message), this);
    text->setObjectName("message");
    text->setReadOnly(true);
    text->setFixedHeight(kMessageHeight);
    layout->addWidget(text);
    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(tr("User ID:"), this), 0, 0);
    fields->addWidget(ReadOnlyLine(this, "user", user), 0, 1);
    fields->addWidget(new QLabel(tr("Email:"), this), 1, 0);
    fields->addWidget(ReadOnlyLine(this, "email", email), 1, 1);
    fields->addWidget(new QLabel(tr("IP:"), this), 2, 0);
    fields->addWidget(ReadOnlyLine(this, "address", address), 2, 1);
    layout->addLayout(fields);
    auto* answer = new QHBoxLayout;
    answer->addWidget(new QLabel(tr("Reject after"), this));
    m_countdown = new QLabel(QString::number(kSeconds), this);
    m_countdown->setObjectName("countdown");
    m_countdown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_countdown->setMinimumWidth(m_countdown->sizeHint().width()); // as wide as "20" while it counts down
    answer->addWidget(m_countdown);
    answer->addWidget(new QLabel(tr("seconds"), this));
    answer->addStretch(1);
    auto* accept = new QPushButton(tr("&Accept"), this);
    accept->setObjectName("accept");
    accept->setDefault(true);
    answer->addWidget(accept);
    auto* reject = new QPushButton(tr("&Reject"), this);
    reject->setObjectName("reject");
    answer->addWidget(reject);
    layout->addLayout(answer);
    // The dialog is fixed at its layout's wanted size, but never smaller than 279 by 167.
    setFixedSize(layout->sizeHint().expandedTo(kLeastSize));
    connect(accept, &QPushButton::clicked, this, &QDialog::accept);
    connect(reject, &QPushButton::clicked, this, &QDialog::reject);
    m_timer = new QTimer(this);
    m_timer->setInterval(kTickMs);
    // The lambda passes the id that showEvent stores, so OnTimer's id test drops any tick that
    // comes before it is set.
    connect(m_timer, &QTimer::timeout, this, [this] { OnTimer(m_timerId); });
}

CRemoteRequestDlg::~CRemoteRequestDlg() {
    // Stops the countdown so that no tick runs while the dialog is being torn down.
    m_timer->stop();
}

void CRemoteRequestDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A later show finds the id already set, so the timer is neither registered again nor
    // restarted, and the count carries on.
    if (m_timerId == 0) {
        m_timerId = platform::RegisterWindowMessage("TIMELEFT_TIMER");
        m_timer->start();
    }
}

void CRemoteRequestDlg::OnTimer(UINT_PTR id) {
    // Id 0 means the countdown has not started. A count already at 0 ignores late ticks, so reject
    // runs only once.
    if (id == 0 || id != m_timerId || m_secondsLeft <= 0)
        return;
    --m_secondsLeft;
    char text[16];
    // %2d pads a single digit with a space (9 shows as " 9"), which keeps the right-aligned number
    // steady.
    std::snprintf(text, sizeof text, "%2d", m_secondsLeft);
    m_countdown->setText(QString::fromLatin1(text));
    if (m_secondsLeft == 0) {
        m_timer->stop();
        reject();
    }
}
