#pragma once
// The date and time strip in a corner of the main window: repainted every second with the local
// time of the suite's clock, growing to fit its text. Position mode 0 top right, 1 bottom right.

#include <QBasicTimer>
#include <QString>
#include <QWidget>

class CTimePanel : public QWidget {
    Q_OBJECT
public:
    CTimePanel() = default;

    void Create(QWidget* parent);
    void SetPosition(int mode) { m_mode = mode; }
    int Position() const { return m_mode; }
    void Reposition();
    // The text the strip shows now.
    QString CurrentText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    int m_mode = 0;
    QBasicTimer m_timer;
};
