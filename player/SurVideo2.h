#pragma once
// CSurVideo2: the video view, a child of the main dialog that the play panel paints.

#include <QWidget>

class CPlayPanel;

class CSurVideo2 : public QWidget {
    Q_OBJECT
public:
    CSurVideo2(QWidget* parent, CPlayPanel* panel);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CPlayPanel* m_panel;
};
