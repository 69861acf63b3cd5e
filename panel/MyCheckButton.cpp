/*
 * A two-state bitmap button. Create loads the faces and the region, and both SetCheck and clicks
 * change m_state. paintEvent shows the disabled face while m_disabled is set, otherwise the face
 * for m_state.
 */
#include "panel/MyCheckButton.h"

#include "panel/MyButton.h"
#include "panel/PanelResources.h"
#include "platform/MessageWindow.h"

#include <QMouseEvent>
#include <QPainter>

CMyCheckButton::CMyCheckButton(const QString& tooltipOff, const QString& tooltipOn)
    : m_tips{tooltipOff, tooltipOn} {}

BOOL CMyCheckButton::Create(QWidget* parent, UINT off, UINT on, UINT region, UINT disabled, int x, int y,
                            int id, BOOL rectangular) {
    m_faces[0] = LoadBitmapResource(off);
    m_faces[1] = LoadBitmapResource(on);
    m_disabledFace = LoadBitmapResource(disabled);
    if (m_faces[0].isNull())
        return FALSE;
    m_id = id;
    setParent(parent);
    setGeometry(x, y, m_faces[0].width(), m_faces[0].height());
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(10, 10, 140));
    setPalette(palette);
    // The tooltip follows the state already stored, so a SetCheck made before Create is kept.
    setToolTip(m_tips[m_state]);
    if (rectangular) {
        m_region = QRegion(rect());
    } else {
        m_region = RegionOfPixels(LoadBitmapResource(region).toImage(), size(), false);
        setMask(m_region);
    }
    show();
    return TRUE;
}

void CMyCheckButton::SetCheck(int state) {
    m_state = state ? 1 : 0;
    setToolTip(m_tips[m_state]);
}

void CMyCheckButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_disabled ? m_disabledFace : m_faces[m_state]);
}

// The button toggles on press, not on release. A click outside the region, or while disabled,
// changes nothing. The new face is painted synchronously before the parent's message is sent.
void CMyCheckButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || m_disabled)
        return;
    if (!m_region.contains(event->position().toPoint()))
        return;
    m_state = m_state ? 0 : 1;
    repaint();
    setToolTip(m_tips[m_state]);
    platform::SendMessage(platform::WindowOf(parentWidget()), WM_CHECK_BUTTON, m_state ? 0 : 1, m_id);
}
