/*
 * Shows HTML text in a frameless, always-on-top tool-tip window. The window sits next to an anchor
 * rectangle, kept inside that screen's available area. A clicked link hides the window and is
 * reported by its target through LinkClicked rather than opened.
 */
#include "updater/Balloon.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace updivo {

CBalloon::CBalloon(QWidget* parent)
    : QFrame(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    m_label = new QLabel(this);
    m_label->setObjectName("balloon");
    m_label->setTextFormat(Qt::RichText);
    // The label does not open links itself, so every click reaches linkActivated below.
    m_label->setOpenExternalLinks(false);
    m_label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    m_label->setWordWrap(true);
    m_label->setMaximumWidth(420);
    layout->addWidget(m_label);
    connect(m_label, &QLabel::linkActivated, this, [this](const QString& link) {
        hide();
        emit LinkClicked(link);
    });
}

void CBalloon::ShowAt(const QString& html, const QRect& anchor) {
    m_label->setText(html);
    // adjustSize follows setText so that width() and height() below belong to the new text.
    adjustSize();
    QScreen* screen = QGuiApplication::screenAt(anchor.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 640, 480);
    // Above the icon, its right edge at the icon's; below it when there is no room above.
    QPoint at(anchor.right() - width() + 1, anchor.top() - height());
    if (at.y() < area.top())
        at.setY(anchor.bottom() + 1);
    // The upper bound is kept no lower than the lower one, so a balloon larger than the area
    // sticks to the area's left or top edge.
    at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - width() + 1)));
    at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - height() + 1)));
    move(at);
    show();
    raise();
}

QString CBalloon::Text() const {
    return m_label->text();
}

} // namespace updivo
