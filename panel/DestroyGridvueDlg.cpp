/*
 * Builds the shutdown progress dialog and routes WM_DESTROY_PROGRESS, received through the
 * attached message window, to OnProgress. OnProgress moves the bar, emits positionChanged and
 * closes the dialog with IDOK when the position reaches high.
 */
#include "panel/DestroyGridvueDlg.h"

#include "panel/PanelMessages.h"
#include "platform/MessageBox.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

CDestroyGridvueDlg::CDestroyGridvueDlg(QWidget* owner, int low, int high)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint), m_high(high) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Please wait..."));
    m_bar = new QProgressBar;
    m_bar->setObjectName("1032");
    m_bar->setRange(low, high);
    m_bar->setValue(low);
    layout->addWidget(m_bar);
    m_window.Attach(this, [this](UINT message, WPARAM wParam, LPARAM) -> LRESULT {
        // Other messages are answered with 0.
        return message == WM_DESTROY_PROGRESS ? OnProgress(wParam) : 0;
    });
}

int CDestroyGridvueDlg::Position() const {
    return m_bar->value();
}

LRESULT CDestroyGridvueDlg::OnProgress(WPARAM position) {
    m_bar->setValue(static_cast<int>(position));
    emit positionChanged(static_cast<int>(position));
    // Only an exact match with high ends the dialog; a position that jumps past it leaves the
    // dialog open.
    if (static_cast<int>(position) == m_high)
        done(IDOK);
    return 0;
}
