#pragma once
// The panel's About box: "About " and the window title, the title and the copyright.

#include <QDialog>
#include <QString>

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(const QString& title, QWidget* parent = nullptr);
};
