#pragma once
// CAboutDlg: the update checker's about box, centred over its parent; label 1004 shows "Version:
// %d.%d.%d (%d)" of the program's own file version (major, minor, build, revision).

#include <QDialog>

namespace updivo {

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    static QString VersionText();
};

} // namespace updivo
