#include "panel/MyPropertyPage.h"

#include <QToolTip>

CMyPropertyPage::CMyPropertyPage(const QString& caption, QWidget* parent) : CPropertyPage(caption, parent) {}

void CMyPropertyPage::ShowHelpTip(const QPoint& screen, const QString& html) {
    m_lastTip = html;
    // Qt takes text that opens with a tag for rich text.
    QToolTip::showText(screen, html.startsWith('<') ? html : "<qt>" + html + "</qt>", this);
}
