/*
 * Builds a resizable dialog whose only child, a margin-free text browser, fills it. OnInitDialog
 * later loads m_url as a local file, sets the icon and the instance's title, and shows the dialog
 * modelessly.
 */
#include "camera/HelpDlg.h"

#include "camera/Resources.h"

#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

CHelpDlg::CHelpDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Lumivue: Help");
    setSizeGripEnabled(true);
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_browser = new QTextBrowser;
    m_browser->setObjectName("c279");
    m_browser->setOpenLinks(true);
    layout->addWidget(m_browser);
    resize(660, 550);
}

void CHelpDlg::OnInitDialog(const std::string& instanceName) {
    m_browser->setSource(QUrl::fromLocalFile(QString::fromStdString(m_url)));
    const QIcon icon = LoadIconResource(IDI_TRACKING);
    // If the icon resource is missing, the window keeps its default icon.
    if (!icon.isNull())
        setWindowIcon(icon);
    setWindowTitle(QString::fromStdString("Lumivue: " + instanceName + " - Help"));
    show();
}
