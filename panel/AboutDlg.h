#pragma once
// The panel's About box: "About " and the window title, the title and the copyright.

#include <QDialog>
#include <QString>

// In a namespace of its own: the camera's About box has the same name, and some programs link both.
namespace panel {

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(const QString& title, QWidget* parent = nullptr);
};

} // namespace panel

using panel::CAboutDlg;
