#pragma once
// A two-state bitmap button (off, on, and a face while disabled) with a tooltip per state. Its
// region is the non-black pixels of the region bitmap. A user toggle sends WM_CHECK_BUTTON to the parent
// window: wParam 1 when the new state is off, 0 when on; lParam = the button's id.

#include "panel/PanelMessages.h"
#include "platform/WinTypes.h"

#include <QPixmap>
#include <QRegion>
#include <QString>
#include <QWidget>

class CMyCheckButton : public QWidget {
    Q_OBJECT
public:
    CMyCheckButton(const QString& tooltipOff, const QString& tooltipOn);

    BOOL Create(QWidget* parent, UINT off, UINT on, UINT region, UINT disabled, int x, int y, int id,
                BOOL rectangular);
    // Stores the state and its tooltip; the face changes at the next paint.
    void SetCheck(int state);
    int GetCheck() const { return m_state; }
    const QRegion& HitRegion() const { return m_region; }

    // Set by the owner: the button then ignores clicks and shows its disabled face.
    bool m_disabled = false;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QString m_tips[2];
    QPixmap m_faces[2];
    QPixmap m_disabledFace;
    QRegion m_region;
    int m_id = 0;
    int m_state = 0;
};
