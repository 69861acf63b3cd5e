#pragma once
// CBalloon: the tray's rich-text popup. It shows an HTML text beside a screen rectangle (the tray
// icon), kept on the screen, and reports a click on one of its links by the link's target
// ("download_0", "install_0"); it never opens an address itself. It stays until a link is clicked,
// the next text replaces it, or the window goes. The text label carries the object name "balloon".

#include <QFrame>

class QLabel;

namespace updivo {

class CBalloon : public QFrame {
    Q_OBJECT
public:
    explicit CBalloon(QWidget* parent = nullptr);

    void ShowAt(const QString& html, const QRect& anchor);
    QString Text() const;

signals:
    void LinkClicked(const QString& link);

private:
    QLabel* m_label = nullptr;
};

} // namespace updivo
