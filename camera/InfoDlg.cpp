/*
 * Shows a modal notice whose widgets are built in DoModal, then counts down on a timer. Each tick
 * lowers the count, and on reaching zero the dialog ends with the result its mode picks. A mouse
 * press stops the timer and clears the countdown labels.
 */
#include "camera/InfoDlg.h"

#include "camera/OcelApp.h"
#include "platform/MessageBox.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace {
// One step for every dialog in the process; each dialog reads it when its DoModal starts the
// timer.
int g_tickMs = 1000;
}

void CInfoDlg::SetTickInterval(int ms) {
    g_tickMs = ms;
}

CInfoDlg::CInfoDlg(QWidget* parent) : QDialog(parent) {}

void CInfoDlg::SetInfo(const std::string& okCaption, const std::string& cancelCaption, int mode) {
    m_okCaption = okCaption;
    m_cancelCaption = cancelCaption;
    m_mode = mode;
}

int CInfoDlg::DoModal() {
    auto* layout = new QGridLayout(this);
    int row = 0;
    // Labels take the width of their text: every line is shown whole.
    for (const std::string* text : {&m_text1, &m_text2, &m_text3})
        layout->addWidget(new QLabel(QString::fromStdString(*text), this), row++, 0, 1, 4);
    m_ok = new QPushButton(m_okCaption.empty() ? "Continue" : QString::fromStdString(m_okCaption), this);
    m_ok->setDefault(true);
    m_cancel =
        new QPushButton(m_cancelCaption.empty() ? "Exit" : QString::fromStdString(m_cancelCaption), this);
    layout->addWidget(m_ok, row, 0);
    layout->addWidget(m_cancel, row++, 1);
    m_before = new QLabel("Continue after", this);
    m_count = new QLabel("20", this);
    m_after = new QLabel("seconds", this);
    layout->addWidget(m_before, row, 0);
    layout->addWidget(m_count, row, 1);
    layout->addWidget(m_after, row, 2);
    connect(m_ok, &QPushButton::clicked, this, [this] { done(IDOK); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(IDCANCEL); });

    std::string name = CurrentInstanceName();
    setWindowTitle(QString::asprintf("Lumivue -%s - Info", (" " + name).c_str()));
    connect(&m_timer, &QTimer::timeout, this, &CInfoDlg::OnTick);
    m_timer.start(g_tickMs);
    int result = exec();
    m_timer.stop();
    // Closing with the window's close box counts as Exit.
    return result == QDialog::Rejected ? IDCANCEL : result;
}

void CInfoDlg::OnTick() {
    // The count starts at 20 and the label first shows "20", so ticks show 19 down to 00, and the
    // twentieth tick (20 seconds in at the default step) ends the dialog.
    --m_countdown;
    m_count->setText(QString::asprintf("%02d", m_countdown));
    if (m_countdown > 0)
        return;
    // The timer stops before the switch, so a mode that leaves the dialog open does not count
    // below zero.
    m_timer.stop();
    switch (m_mode) {
    case 0:
        done(IDOK);
        break;
    case 1:
        done(IDCANCEL);
        break;
    case 2:
        done(kCountdownEnded);
        break;
    default:
        break; // other modes leave the dialog open
    }
}

void CInfoDlg::mousePressEvent(QMouseEvent* event) {
    // A click means someone is there: stop counting and wait for a button.
    m_timer.stop();
    // m_count is null until DoModal has built the labels, so a press before that only stops the
    // timer.
    if (m_count) {
        m_count->clear();
        m_before->clear();
        m_after->clear();
    }
    QDialog::mousePressEvent(event);
}
